/*
 * Obtains a service password for a terminal run and checks it with the window's own checks. An
 * environment variable chosen by kind wins outright; otherwise the prompt goes to standard error
 * and one line is read from standard input.
 */
#include "cli/password.h"

#include "console/access.h"

#include <cstdio>
#include <termios.h>
#include <unistd.h>

const char* passwordVariable(PasswordKind kind)
{
    return kind == PasswordKind::Firmware ? "QUORVEL_FIRMWARE_PASSWORD" : "QUORVEL_SERVICE_PASSWORD";
}

bool passwordAccepted(PasswordKind kind, const QString& word)
{
    return kind == PasswordKind::Firmware ? checkSoftwarePassword(word) : checkProtectedPassword(word);
}

QString readPassword(PasswordKind kind, const QString& prompt)
{
    const char* variable = passwordVariable(kind);
    if (qEnvironmentVariableIsSet(variable))
        return qEnvironmentVariable(variable);

    // Echo goes off only when stdin is a terminal whose settings could be read, and echoOff
    // records whether they must be put back after reading.
    const bool terminal = ::isatty(STDIN_FILENO) == 1;
    termios saved {};
    bool echoOff = false;
    if (terminal && ::tcgetattr(STDIN_FILENO, &saved) == 0) {
        termios quiet = saved;
        quiet.c_lflag &= tcflag_t(~ECHO);
        echoOff = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    std::fputs(prompt.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    QByteArray word;
    // Reading stops at a newline or end of input.
    for (int c = std::fgetc(stdin); c != EOF && c != '\n'; c = std::fgetc(stdin))
        word.append(char(c));
    if (echoOff) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputc('\n', stderr);
    }
    if (word.endsWith('\r'))
        word.chop(1);
    return QString::fromLocal8Bit(word);
}
