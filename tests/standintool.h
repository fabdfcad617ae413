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

// What dfu-util 0.11 prints before it sends any data, the old success text included.
inline const QByteArray kDfuUtilPreamble =
    "dfu-util 0.11\n\n"
    "Opening DFU capable USB device...\n"
    "Device ID 3f41:6a2c\n"
    "Determining device status: state = dfuIDLE, status = 0\n"
    "dfuIDLE, continuing\n"
    "DFU mode device DFU version 011a\n"
    "Device returned transfer size 2048\n"
    "Copying data from PC to DFU device\n"
    "No error condition is present\n";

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
