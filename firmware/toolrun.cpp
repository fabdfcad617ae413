/*
 * Runs one external tool through QProcess under a deadline and an optional stop flag, and folds
 * how it ended into a ToolRun. If the tool fails to start, the function returns at once with only
 * startError set. Otherwise the tool is watched in 50 ms slices: each slice passes new standard
 * output to the sink, then checks the stop flag before the deadline. A stop or an expired deadline
 * kills the tool and waits up to 10 s for it to be reaped. describe turns the flags into one log
 * line.
 */
#include "firmware/toolrun.h"

#include <QDeadlineTimer>
#include <QProcess>

namespace {
// How often a running tool is looked at for the limit and stop requests.
constexpr int kSliceMs = 50;
// A killed tool gets this long to be reaped before we give up on it.
constexpr int kReapMs = 10000;
}

QString dfuSuffixProgram()
{
#ifdef Q_OS_WIN
    return QStringLiteral("dfu-suffix.exe");
#else
    return QStringLiteral("dfu-suffix");
#endif
}

QString dfuUtilProgram()
{
#ifdef Q_OS_WIN
    return QStringLiteral("dfu-util.exe");
#else
    return QStringLiteral("dfu-util");
#endif
}

QString ToolRun::describe(const QString& program) const
{
    // Flags are checked in a fixed order and the first match wins, so a stopped tool is never
    // reported as crashed.
    if (!started)
        return QStringLiteral("%1 could not be started: %2").arg(program, startError);
    if (timedOut)
        return QStringLiteral("%1 did not finish in time and was killed").arg(program);
    if (stopped)
        return QStringLiteral("%1 was stopped on request").arg(program);
    if (!exitedNormally)
        return QStringLiteral("%1 crashed").arg(program);
    return QStringLiteral("%1 exited with code %2").arg(program).arg(exitCode);
}

ToolRun runTool(const QString& program, const QStringList& arguments, int limitMs,
                const std::atomic<bool>* stop, const ToolOutputSink& onOutput, const QProcessEnvironment& environment)
{
    ToolRun run;
    QDeadlineTimer deadline(limitMs);
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    process.start(program, arguments, QIODevice::ReadWrite);
    // The start always gets at least one slice, so a limit that is already used up, such as
    // limitMs 0, still allows 50 ms.
    if (!process.waitForStarted(int(qMax<qint64>(deadline.remainingTime(), kSliceMs)))) {
        run.startError = process.errorString();
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(kReapMs);
        }
        return run;
    }
    run.started = true;
    // Nothing is ever typed into a tool; an open stdin could keep one waiting.
    process.closeWriteChannel();

    const auto takeOutput = [&] {
        if (!onOutput)
            return;
        const QByteArray piece = process.readAllStandardOutput();
        if (piece.isEmpty())
            return;
        run.standardOutput += piece;
        onOutput(piece);
    };
    while (process.state() != QProcess::NotRunning) {
        if (process.waitForFinished(kSliceMs))
            break;
        takeOutput();
        if (process.state() == QProcess::NotRunning)
            break;
        const bool stopNow = stop && stop->load();
        if (stopNow || deadline.hasExpired()) {
            (stopNow ? run.stopped : run.timedOut) = true;
            process.kill();
            process.waitForFinished(kReapMs);
            break;
        }
    }
    // A tool that is still running after the 10 s reap wait does not count as having exited
    // normally.
    run.exitedNormally = process.state() == QProcess::NotRunning &&
                         process.exitStatus() == QProcess::NormalExit && !run.timedOut && !run.stopped;
    run.exitCode = process.exitCode();
    takeOutput();
    run.standardOutput += process.readAllStandardOutput();
    run.standardError = process.readAllStandardError();
    return run;
}
