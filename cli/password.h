#ifndef CLI_PASSWORD_H
#define CLI_PASSWORD_H

// The service passwords on a terminal: taken from the environment when set,
// else asked on standard error and read from standard input, with echo off
// when standard input is a terminal.

#include <QString>

enum class PasswordKind {
    Protected,  // the protected pages: parameters and knob calibration
    Firmware,   // the download page
};

// The environment variable for the kind.
const char* passwordVariable(PasswordKind kind);
// Whether the word opens the pages of that kind (the window's own check).
bool passwordAccepted(PasswordKind kind, const QString& word);
// The word from the environment, or asked for; empty when none could be read.
QString readPassword(PasswordKind kind, const QString& prompt);

#endif
