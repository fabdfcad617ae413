#ifndef CLI_COMMANDTABLE_H
#define CLI_COMMANDTABLE_H

// The commands of quorvel-cli: one table, each command's code in its own
// file under cli/commands/.

#include <QList>
#include <QStringList>

class CliContext;

using CommandFunction = int (*)(CliContext& context, QStringList args);

struct CliCommand {
    const char* name;
    const char* synopsis;  // the arguments, as --help shows them
    const char* summary;   // one line
    CommandFunction run;
};

const QList<CliCommand>& commandTable();
const CliCommand* findCommand(const QString& name);  // nullptr when unknown

// The --help text: usage, common options, every command and the exit statuses.
QString helpText();

#endif
