#ifndef CLI_OPTIONS_H
#define CLI_OPTIONS_H

// The command line of quorvel-cli as values: the common options, the command
// and what follows it. Pure, so every spelling is tested without a process.
//
// Common options may stand before or after the command; anything else that
// begins with "--" belongs to the command, which checks it itself.

#include <QString>
#include <QStringList>

struct CliOptions {
    QString port;       // --port PATH; empty: the stored port
    bool offline = false;
    bool json = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
    bool stateDir = false;  // --state-dir: run in the window's state folder, as its menu entry does
    bool debug = false; // --debug: the diagnostic log "debuglog.txt", as the window's -D
    QString command;    // "params", "status", ...
    QStringList args;   // what the command gets, options included
    QString error;      // one sentence when the line cannot be used
};

CliOptions parseCliArguments(const QStringList& arguments);  // without the program name

// For commands: takes "--name" (a switch) or "--name VALUE"/"--name=VALUE"
// out of args. A missing value leaves `error` set.
bool takeSwitch(QStringList& args, const QString& name);
bool takeValue(QStringList& args, const QString& name, QString* value, QString* error);
// The first argument left that looks like an option, or empty.
QString firstUnknownOption(const QStringList& args);

#endif
