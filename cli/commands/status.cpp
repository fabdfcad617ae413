// status: one status record, or a stream of them with --watch/--seconds,
// recorded to the window's CSV format and drawn with the window's plot.
#include "cli/commands/commands.h"
#include "cli/context.h"
#include "cli/exitstatus.h"
#include "cli/interruption.h"
#include "cli/options.h"
#include "cli/statusplotimage.h"
#include "cli/unitlink.h"
#include "app/sessionlog.h"
#include "console/statusrecording.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QTimer>

#include <memory>

namespace {

struct CliStatus {
    Q_DECLARE_TR_FUNCTIONS(CliStatus)
};

QJsonObject sampleJson(const StatusSample& sample)
{
    QJsonObject o;
    // JSON keys use each channel's CSV column name, so both outputs name fields alike.
    o.insert(QStringLiteral("time_s"), sample.seconds);
    for (int i = 0; i < STATUS_CHANNEL_COUNT; ++i) {
        const StatusChannelInfo& info = statusChannelInfo(StatusChannel(i));
        o.insert(QLatin1String(info.csvName), sample.values[size_t(i)]);
    }
    return o;
}

struct StatusArguments {
    bool watch = false;
    // A positive limit also turns watching on.
    int seconds = 0;  // 0: no limit
    QString csv;
    QString plot;
};

// ExitDone, or ExitUsage after a message.
int readArguments(CliContext& context, QStringList args, StatusArguments* a)
{
    QString problem;
    // Options are taken in a fixed order; anything left over is reported only when no earlier
    // problem was found.
    a->watch = takeSwitch(args, QStringLiteral("--watch"));
    QString seconds;
    if (takeValue(args, QStringLiteral("--seconds"), &seconds, &problem)) {
        bool ok = false;
        a->seconds = seconds.toInt(&ok);
        // Zero, negatives and non-numbers are refused: "--seconds 0" is a usage error.
        if (!ok || a->seconds <= 0)
            problem = CliStatus::tr("--seconds needs a whole number of seconds above 0.");
        a->watch = true;
    }
    takeValue(args, QStringLiteral("--csv"), &a->csv, &problem);
    takeValue(args, QStringLiteral("--plot"), &a->plot, &problem);
    if (problem.isEmpty() && !args.isEmpty())
        problem = CliStatus::tr("status does not take %1.").arg(args.first());
    if (!problem.isEmpty()) {
        context.out().fail(problem);
        return ExitUsage;
    }
    return ExitDone;
}

} // namespace

bool statusNeedsWidgets(const QStringList& args)
{
    for (const QString& a : args) {
        // Accepts both "--plot FILE" and "--plot=FILE". Scanning stops at "--", so later arguments
        // never count.
        if (a == QLatin1String("--plot") || a.startsWith(QLatin1String("--plot=")))
            return true;
        if (a == QLatin1String("--"))
            break;
    }
    return false;
}

int runStatus(CliContext& context, QStringList args)
{
    StatusArguments a;
    if (const int status = readArguments(context, args, &a))
        return status;
    a.csv = context.operatorPath(a.csv);
    a.plot = context.operatorPath(a.plot);
    CliOutput& out = context.out();

    // A whole run for the picture: the recorder's ten minutes, or the asked length.
    const int capacity = std::max(StatusRecorder::DEFAULT_CAPACITY, a.seconds * 12);
    StatusRecorder recorder(capacity);
    if (!a.csv.isEmpty() && !recorder.csv().open(a.csv)) {
        out.fail(CliStatus::tr("Cannot write %1: %2").arg(a.csv, recorder.csv().errorText()));
        return ExitFileError;
    }
    if (!a.plot.isEmpty()) {
        // Fail before the run, not after it.
        QFile probe(a.plot);
        // Append mode avoids truncating an existing file. A file the probe created is removed, so
        // a failed run leaves no empty file behind.
        const bool existed = probe.exists();
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Append)) {
            out.fail(CliStatus::tr("Cannot write %1: %2").arg(a.plot, probe.errorString()));
            return ExitFileError;
        }
        probe.close();
        if (!existed)
            probe.remove();
    }
    if (const int status = context.connectUnit())
        return status;
    UnitLink& unit = context.unit();

    QJsonArray records;
    QElapsedTimer clock;
    bool first = true;
    // The clock starts at the first record, so the first sample's time is 0. The new sample is
    // read back as the last entry of the recorder's history.
    auto take = [&](const StatusRecord& record) {
        if (first)
            clock.start();
        first = false;
        recorder.add(record, clock.elapsed() / 1000.0);
        const StatusSample& sample = recorder.history().at(recorder.history().size() - 1);
        records.append(sampleJson(sample));
        if (a.watch)
            out.line(StatusCsvWriter::rowLine(sample));
    };

    int status = ExitDone;
    if (!a.watch) {
        // The record that arrives next, not one from before the command began.
        const int seen = unit.statusCount();
        // Waits at most 5 s for a record newer than the count noted before.
        if (!unit.waitFor([&] { return unit.statusCount() > seen; }, 5000))
            status = context.unitFailure(CliStatus::tr("No status record arrived."), ExitNoUnit);
        else
            take(unit.status());
        if (status == ExitDone) {
            // The numbers as the CSV writes them: the same digits in both.
            const QStringList fields = StatusCsvWriter::rowLine(recorder.history().at(0)).split(QLatin1Char(','));
            for (int i = 0; i < STATUS_CHANNEL_COUNT && i + 1 < fields.size(); ++i)
                out.line(QStringLiteral("%1 %2").arg(statusChannelLabel(StatusChannel(i)) + QLatin1Char(':'), -22)
                             .arg(fields.at(i + 1)));
        }
    } else {
        out.line(StatusCsvWriter::headerLine());
        CLI_LOG(context, QStringLiteral("Status recording started") +
                             (a.csv.isEmpty() ? QString() : QStringLiteral(": ") + QFileInfo(a.csv).fileName()));
        Interruption interruption;
        // Records feed take only while connected; the connection is dropped after the loop, so no
        // later record reaches the lambda's captured locals.
        QMetaObject::Connection feed = QObject::connect(&unit, &UnitLink::statusReceived, &unit, take);
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&interruption, &Interruption::interrupted, &loop, &QEventLoop::quit);
        QObject::connect(&unit, &UnitLink::unitLost, &loop, &QEventLoop::quit);
        // Without a limit, the loop ends only on interruption or when the unit is lost.
        if (a.seconds > 0)
            limit.start(a.seconds * 1000);
        // Checked before exec, since a link already lost would never emit unitLost and the loop
        // would not end.
        if (!unit.isLost())
            loop.exec();
        QObject::disconnect(feed);
        if (unit.isLost())
            status = context.unitFailure(CliStatus::tr("The status stream ended after %n record(s).", nullptr, records.size()),
                                         ExitNoUnit);
        CLI_LOG(context, QStringLiteral("Status recording ended after %1 records").arg(records.size()));
    }
    // Closed whether the run ended normally, by limit, by interruption or by a lost unit.
    recorder.csv().close();
    out.result().insert(QStringLiteral("records"), records);
    if (!a.csv.isEmpty()) {
        out.result().insert(QStringLiteral("csv"), a.csv);
        out.note(CliStatus::tr("%1 records written to %2").arg(recorder.csv().rows()).arg(a.csv));
    }
    // A plot is drawn only when at least one sample was recorded.
    if (!a.plot.isEmpty() && recorder.history().size() > 0) {
        QString problem;
        if (!writeStatusPlot(recorder.history(), a.plot, &problem)) {
            out.fail(CliStatus::tr("Cannot write %1: %2").arg(a.plot, problem));
            // An earlier unit failure takes precedence over ExitFileError as the exit status.
            return status == ExitDone ? ExitFileError : status;
        }
        out.result().insert(QStringLiteral("plot"), a.plot);
        out.note(CliStatus::tr("Plot written to %1").arg(a.plot));
    }
    return status;
}
