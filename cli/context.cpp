/*
 * Holds what one command run shares: the parsed options, the output, a session log opened as
 * logg.txt in the working directory, the settings store and, once connectUnit succeeds, the link
 * to the unit. Commands call connectUnit before unit(). They use unitFailure and requirePassword
 * to turn a problem into an exit status after its reason has gone to the output.
 */
#include "cli/context.h"

#include "app/sessionlog.h"
#include "cli/exitstatus.h"
#include "cli/unitlink.h"
#include "settings/settingsmanager.h"

#include <QCoreApplication>
#include <QDir>

namespace {

struct CliSession {
    // Exists only to give tr() the "CliSession" translation context.
    Q_DECLARE_TR_FUNCTIONS(CliSession)
};

} // namespace

CliContext::CliContext(const CliOptions& options, const QString& callerDir)
    : opts(options), caller(callerDir), output(options.json, options.quiet),
      sessionLog(std::make_unique<SessionLog>(QStringLiteral("logg.txt")))
{
    SESSION_LOG(sessionLog, QStringLiteral("SESSION STARTED"));
    SESSION_LOG(sessionLog, QStringLiteral("Command line: ") + QCoreApplication::arguments().mid(1).join(QLatin1Char(' ')));
    // --offline forces the simulated controller and an explicit --port forces a real one; with
    // neither, the stored choice stands.
    store = new SettingsManager();
    if (opts.offline)
        store->OverrideOffline(true);
    else if (!opts.port.isEmpty())
        store->OverrideOffline(false);
}

CliContext::~CliContext()
{
    // The link was built with the store's address, so it is destroyed before the store is deleted.
    link.reset();
    delete store;
    SESSION_LOG(sessionLog, QStringLiteral("SESSION CLOSED"));
}

QString CliContext::portName()
{
    if (!opts.port.isEmpty())
        return opts.port;
    return store->GetValue(QStringLiteral("VCom"), QStringLiteral("Connection"), QString());
}

int CliContext::connectUnit()
{
    // A second call reuses the open link: ExitDone while it lives, ExitNoUnit once it is lost.
    if (link)
        return link->isLost() ? ExitNoUnit : ExitDone;
    const QString port = portName();
    // An empty port is an error only for a real unit; an offline run opens the simulated
    // controller without a path.
    if (port.isEmpty() && !store->IsOffline()) {
        output.fail(CliSession::tr("No port: give --port PATH, or choose a port in the window's settings."));
        return ExitNoUnit;
    }
    link = std::make_unique<UnitLink>(store, sessionLog.get());
    // waitUntilKnown runs only when open succeeded; either failure leaves the link's own reason on
    // the output.
    if (!link->open(port) || !link->waitUntilKnown()) {
        output.fail(link->errorText());
        return ExitNoUnit;
    }
    return ExitDone;
}

int CliContext::unitFailure(const QString& whatFailed, int status)
{
    if (link && link->isLost()) {
        output.fail(whatFailed + QLatin1Char(' ') + link->errorText());
        return ExitNoUnit;
    }
    output.fail(whatFailed);
    return status;
}

int CliContext::requirePassword(PasswordKind kind)
{
    const QString prompt = kind == PasswordKind::Firmware ? CliSession::tr("Password of the software download page: ")
                                                          : CliSession::tr("Password of the protected pages: ");
    const QString word = readPassword(kind, prompt);
    if (word.isEmpty()) {
        output.fail(CliSession::tr("No password given (set %1 or type it on the terminal).")
                        .arg(QString::fromLatin1(passwordVariable(kind))));
        return ExitRefused;
    }
    if (!passwordAccepted(kind, word)) {
        // Records that a wrong word was entered, but not the word itself.
        SESSION_LOG(sessionLog, QStringLiteral("Wrong password entered"));
        output.fail(CliSession::tr("Wrong password."));
        return ExitRefused;
    }
    return ExitDone;
}

QString CliContext::operatorPath(const QString& given) const
{
    // An empty name stays empty, a relative one such as "out.csv" is resolved against the starting
    // directory, and an absolute one comes back unchanged.
    return given.isEmpty() ? given : QDir(caller).absoluteFilePath(given);
}
