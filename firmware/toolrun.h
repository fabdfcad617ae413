#ifndef TOOLRUN_H
#define TOOLRUN_H

// Runs one external tool by bare name with an argument list (never through a
// shell), waits for it with a limit and kills it past the limit or on a stop
// request. The verdict of a run comes from how the tool ended, never from
// the text it printed.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

struct ToolRun {
    bool started = false;
    bool timedOut = false;      // killed at the limit
    bool stopped = false;       // killed on a stop request
    bool exitedNormally = false;  // ended by itself, not by a signal
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
    QString startError;         // why it could not be started

    // The tool ended by itself with exit code 0.
    bool succeeded() const { return exitedNormally && exitCode == 0 && !timedOut && !stopped; }
    // One line for logs: how the run ended.
    QString describe(const QString& program) const;
};

// `stop` may be null; when given it is polled while the tool runs.
// `onOutput`, when given, gets each piece of standard output as it comes
// (the whole output is in the result all the same).
// An empty `environment` leaves the tool ours; otherwise it gets exactly that one.
using ToolOutputSink = std::function<void(const QByteArray&)>;
ToolRun runTool(const QString& program, const QStringList& arguments, int limitMs,
                const std::atomic<bool>* stop = nullptr, const ToolOutputSink& onOutput = ToolOutputSink(),
                const QProcessEnvironment& environment = QProcessEnvironment());

// Bare program names of the DFU tools on this platform.
QString dfuSuffixProgram();
QString dfuUtilProgram();

#endif
