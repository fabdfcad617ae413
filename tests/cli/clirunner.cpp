/*
 * Starts the built quorvel-cli and quorvel-sim from QUORVEL_BIN_DIR as child processes and
 * collects what they print. SimulatedUnit owns one sim process and takes the first line it prints
 * as the unit's path. startCli hands back a running process, finishCli closes its input, waits and
 * gathers the result, and runCli chains the two.
 */
#include "clirunner.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>

QJsonObject CliRun::json() const
{
    // Output that is not a JSON object gives an empty object.
    return QJsonDocument::fromJson(out).object();
}

QString CliRun::describe() const
{
    return QStringLiteral("exit %1%2\n--- stdout\n%3--- stderr\n%4")
        .arg(exitCode)
        .arg(finished ? QString() : QStringLiteral(" (not finished)"))
        .arg(QString::fromUtf8(out), QString::fromUtf8(err));
}

QString cliProgram()
{
    return QDir(qEnvironmentVariable("QUORVEL_BIN_DIR")).absoluteFilePath(QStringLiteral("quorvel-cli"));
}

QString simProgram()
{
    return QDir(qEnvironmentVariable("QUORVEL_BIN_DIR")).absoluteFilePath(QStringLiteral("quorvel-sim"));
}

QString serviceWord(const QString& page)
{
    QFile note(qEnvironmentVariable("QUORVEL_SOURCE_DIR") + QStringLiteral("/docs/service.md"));
    if (!note.open(QIODevice::ReadOnly))
        return QString();
    // Matches the first line starting with "- " and the page text, and captures the first
    // backquoted word on that line, so "- Protected parameters: `abc`" gives abc; an unreadable
    // note or no match gives an empty string.
    const QRegularExpression line(QStringLiteral("^- ") + QRegularExpression::escape(page) +
                                      QStringLiteral("[^`\\n]*`([^`]+)`"),
                                  QRegularExpression::MultilineOption);
    return line.match(QString::fromUtf8(note.readAll())).captured(1);
}

SimulatedUnit::~SimulatedUnit()
{
    stop();
}

bool SimulatedUnit::start(const QStringList& arguments)
{
    process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start(simProgram(), arguments);
    if (!process->waitForStarted(10000))
        return false;
    QDeadlineTimer deadline(10000);
    // A timeout leaves no line, so the path is empty and start returns false.
    while (!process->canReadLine() && !deadline.hasExpired())
        process->waitForReadyRead(200);
    ptyPath = QString::fromLocal8Bit(process->readLine()).trimmed();
    return ptyPath.startsWith(QLatin1Char('/'));
}

void SimulatedUnit::stop()
{
    if (!process)
        return;
    if (process->state() != QProcess::NotRunning) {
        // Asks it to end first, and kills it only if it is still running after 10 s.
        process->terminate();
        if (!process->waitForFinished(10000))
            process->kill();
        process->waitForFinished(10000);
    }
    process.reset();
}

QByteArray SimulatedUnit::stopAndReadOutput()
{
    if (!process)
        return QByteArray();
    process->terminate();
    process->waitForFinished(10000);
    // Read after the process has exited so nothing it printed is lost; stop() then only releases
    // it.
    const QByteArray out = process->readAllStandardOutput();
    stop();
    return out;
}

std::unique_ptr<QProcess> startCli(const QStringList& arguments, const QProcessEnvironment& extra)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only passwords given in `extra` reach the program, because `extra` is inserted after these
    // are removed.
    env.remove(QStringLiteral("QUORVEL_SERVICE_PASSWORD"));
    env.remove(QStringLiteral("QUORVEL_FIRMWARE_PASSWORD"));
    env.insert(extra);
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start(cliProgram(), arguments);
    process->waitForStarted(10000);
    return process;
}

CliRun finishCli(QProcess& process, int timeoutMs)
{
    CliRun run;
    // The program sees end of input, so a prompt with nothing left to read cannot wait until the
    // timeout.
    process.closeWriteChannel();
    run.finished = process.waitForFinished(timeoutMs);
    if (!run.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    // A crash or a kill reports -1 rather than a stale exit code.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

CliRun runCli(const QStringList& arguments, const QByteArray& input, const QProcessEnvironment& extra,
              int timeoutMs)
{
    std::unique_ptr<QProcess> process = startCli(arguments, extra);
    // A program that never started gives the default run, with exitCode -1 and finished false.
    if (!process->waitForStarted(10000))
        return CliRun();
    if (!input.isEmpty())
        process->write(input);
    return finishCli(*process, timeoutMs);
}
