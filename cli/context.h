#ifndef CLI_CONTEXT_H
#define CLI_CONTEXT_H

// What every command gets: the common options, the output, the settings the
// window uses, the session log, and the link to the unit once asked for.

#include "cli/options.h"
#include "cli/output.h"
#include "cli/password.h"

#include <memory>

class SessionLog;
class SettingsManager;
class UnitLink;

class CliContext
{
public:
    // `callerDir`: where the command was started, before --state-dir moved us.
    CliContext(const CliOptions& options, const QString& callerDir);
    ~CliContext();

    const CliOptions& options() const { return opts; }
    CliOutput& out() { return output; }
    SettingsManager& settings() { return *store; }
    SessionLog& log() { return *sessionLog; }

    // The port the command talks to: --port, else the stored one.
    QString portName();
    // Opens the link and waits until the unit reported itself; on failure the
    // reason is given to out() and ExitNoUnit returned, else ExitDone.
    int connectUnit();
    UnitLink& unit() { return *link; }
    // ExitNoUnit with the link's reason when the unit was lost, else `status`.
    int unitFailure(const QString& whatFailed, int status);

    // Asks for the password of `kind` and checks it; ExitRefused with a reason
    // when it is wrong or none was given, else ExitDone.
    int requirePassword(PasswordKind kind);

    // A file named on the command line, taken from where the command was
    // started (the process may work in the state folder meanwhile).
    QString operatorPath(const QString& given) const;

private:
    CliOptions opts;
    QString caller;
    CliOutput output;
    std::unique_ptr<SessionLog> sessionLog;
    SettingsManager* store = nullptr;
    std::unique_ptr<UnitLink> link;
};

// Session log records written with the calling file's name and line.
#define CLI_LOG(ctx, text) SESSION_LOG(&(ctx).log(), (text))

#endif
