#ifndef STANDINTOOL_H
#define STANDINTOOL_H

// For tests that put stand-in command-line tools (shell scripts) first on
// PATH: file helpers, shell quoting and what dfu-util prints before it sends.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

// What dfu-util 0.11 prints before it sends any data (from a real run against
// the simulated boot loader), for a stand-in that hangs there.
inline const QByteArray kDfuUtilPreamble =
    "dfu-util 0.11\n\n"
    "Copyright 2005-2009 Weston Schmidt, Harald Welte and OpenMoko Inc.\n"
    "Copyright 2010-2021 Tormod Volden and Stefan Schmidt\n"
    "This program is Free Software and has ABSOLUTELY NO WARRANTY\n"
    "Please report bugs to http://sourceforge.net/p/dfu-util/tickets/\n\n"
    "Opening DFU capable USB device...\n"
    "Device ID 3f41:6a2c\n"
    "Device DFU version 0110\n"
    "Claiming USB DFU Interface...\n"
    "Setting Alternate Interface #0 ...\n"
    "Determining device status...\n"
    "DFU state(2) = dfuIDLE, status(0) = No error condition is present\n"
    "DFU mode device DFU version 0110\n"
    "Device returned transfer size 1024\n"
    "Copying data from PC to DFU device\n";

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Writes a script and makes it executable by its owner.
inline bool writeExecutable(const QString& path, const QByteArray& script)
{
    return writeFile(path, script) && QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
}

// The arguments a stand-in recorded with printf '%s\0' "$@".
inline QStringList recordedArguments(const QString& argvFile)
{
    QByteArray raw = readFile(argvFile);
    if (raw.endsWith('\0'))
        raw.chop(1);
    QStringList args;
    for (const QByteArray& a : raw.split('\0'))
        args << QString::fromUtf8(a);
    return args;
}

// The path as one single-quoted word of a shell script.
inline QByteArray shellQuote(const QString& path)
{
    QByteArray q = QFile::encodeName(path);
    q.replace('\'', "'\\''");
    return '\'' + q + '\'';
}

#endif
