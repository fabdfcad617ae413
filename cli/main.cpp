// quorvel-cli: the scriptable companion of quorvel-gui. One command per run
// against one unit (or the simulated controller); see --help.

#include "cli/commandtable.h"
#include "cli/context.h"
#include "cli/exitstatus.h"
#include "cli/options.h"
#include "cli/plotapplication.h"

#include "app/debuglog.h"
#include "app/startup.h"
#include "quorvel_version.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

namespace {

void print(FILE* stream, const QString& text)
{
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}

// Without --debug the framework's traces would mix with the results.
void quietMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        print(stderr, text + QLatin1Char('\n'));
}

} // namespace

int main(int argc, char* argv[])
{
    // The plot needs a QApplication of its own; only --plot creates one, so
    // every other run works without a display.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CliOptions options = parseCliArguments(arguments);

    qInstallMessageHandler(options.debug ? debugMessageHandler : quietMessageHandler);
    const std::unique_ptr<QCoreApplication> app = makeApplication(argc, argv, commandDraws(options));
    QCoreApplication::setApplicationName(QStringLiteral("quorvel-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVEL_PACKAGE_VERSION));

    if (options.help) {
        print(stdout, helpText());
        return ExitDone;
    }
    if (options.version) {
        print(stdout, QStringLiteral("quorvel-cli %1\n").arg(QStringLiteral(QUORVEL_PACKAGE_VERSION)));
        return ExitDone;
    }
    if (!options.error.isEmpty()) {
        print(stderr, options.error + QStringLiteral("\nTry quorvel-cli --help.\n"));
        return ExitUsage;
    }
    const CliCommand* command = findCommand(options.command);
    if (!command) {
        print(stderr, QCoreApplication::translate("CliMain", "Unknown command %1.").arg(options.command) +
                          QStringLiteral("\nTry quorvel-cli --help.\n"));
        return ExitUsage;
    }
    // The window started from its menu entry keeps its logs in the state
    // folder; there the session log of both programs is one story.
    const QString callerDir = QDir::currentPath();
    if (options.stateDir) {
        QString error;
        if (!enterDirectory(stateDirectory(qEnvironmentVariable("XDG_STATE_HOME"), QDir::homePath()), &error)) {
            print(stderr, error + QLatin1Char('\n'));
            return ExitFileError;
        }
    }
    CliContext context(options, callerDir);
    const int status = command->run(context, options.args);
    context.out().finish(status);
    return status;
}
