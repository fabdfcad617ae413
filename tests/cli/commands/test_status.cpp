// status: one record, a recorded stream in the window's CSV format with its
// picture, the end of a watch by signal, and a unit that goes away under it.

#include "cli/clirunner.h"
#include "console/statusrecording.h"

#include <QImage>
#include <QJsonArray>
#include <QtTest>

namespace {

// Returns an empty list if the file cannot be opened; empty lines are skipped, so a trailing
// newline adds no row.
QStringList csvLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Waits until the running program printed `lines` lines on standard output.
bool waitForLines(QProcess& process, QByteArray* seen, int lines)
{
    // Polls in 200 ms steps for up to 20 seconds and stops early if the process exits; newlines
    // are counted over everything gathered so far.
    QDeadlineTimer deadline(20000);
    while (seen->count('\n') < lines && !deadline.hasExpired() && process.state() == QProcess::Running) {
        process.waitForReadyRead(200);
        seen->append(process.readAllStandardOutput());
    }
    return seen->count('\n') >= lines;
}

} // namespace

class TestCliStatus : public QObject
{
    Q_OBJECT

private slots:
    void oneRecord()
    {
        const CliRun run = runCli({"--offline", "--json", "status"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
        const QJsonArray records = run.json().value("records").toArray();
        QCOMPARE(records.size(), 1);
        // Each record must have exactly the CSV header's column names as keys, and every value
        // must be a number.
        const QStringList keys = StatusCsvWriter::headerLine().split(',');
        QCOMPARE(records.first().toObject().keys().size(), keys.size());
        for (const QString& key : keys)
            QVERIFY2(records.first().toObject().value(key).isDouble(), qPrintable(key));
    }

    void recordsTheWindowsCsvAndDrawsIt()
    {
        SimulatedUnit sim;
        QVERIFY(sim.start());
        // A two-second run is expected to deliver at least three records.
        const CliRun run = runCli({"--port", sim.path(), "--json", "status", "--seconds", "2", "--csv", "run.csv",
                                   "--plot", "run.png"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
        const QJsonArray records = run.json().value("records").toArray();
        QVERIFY2(records.size() >= 3, qPrintable(run.describe()));

        const QStringList lines = csvLines("run.csv");
        QCOMPARE(lines.first(), StatusCsvWriter::headerLine());
        // The file holds one header line plus one row per reported record.
        QCOMPARE(lines.size() - 1, records.size());
        // Row by row the file holds what the document reports, as the window's writer formats it.
        for (int i = 0; i < records.size(); ++i) {
            const QJsonObject r = records.at(i).toObject();
            StatusSample sample;
            sample.seconds = r.value("time_s").toDouble();
            // Channels are rebuilt by their CSV names, so rowLine must reproduce each file row
            // character for character.
            for (int c = 0; c < STATUS_CHANNEL_COUNT; ++c)
                sample.values[size_t(c)] = r.value(statusChannelInfo(StatusChannel(c)).csvName).toDouble();
            QCOMPARE(lines.at(i + 1), StatusCsvWriter::rowLine(sample));
        }
        // Time is measured from the first record, which must read 0.
        QCOMPARE(records.first().toObject().value("time_s").toDouble(), 0.0);

        const QImage picture("run.png");
        QVERIFY(!picture.isNull());
        QVERIFY(picture.width() >= 600);
    }

    void aSignalEndsTheWatch()
    {
        // --watch runs until stopped; four output lines are awaited before the signal is sent.
        auto process = startCli({"--offline", "status", "--watch", "--csv", "watch.csv"});
        QByteArray seen;
        QVERIFY(waitForLines(*process, &seen, 4));
        // terminate sends SIGTERM, and the program must treat it as a normal end with exit 0.
        process->terminate();
        const CliRun run = finishCli(*process);
        QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
        // At least four lines: the header plus the rows written before the signal.
        QVERIFY(csvLines("watch.csv").size() >= 4);
    }

    void aUnitThatGoesAwayEndsWithStatus2()
    {
        SimulatedUnit sim;
        QVERIFY(sim.start());
        auto process = startCli({"--port", sim.path(), "status", "--watch", "--csv", "lost.csv"});
        QByteArray seen;
        QVERIFY(waitForLines(*process, &seen, 4));
        // Stopping the simulator cuts the stream while the watch runs; finishCli allows 20 seconds
        // for the program to notice and exit.
        sim.stop();
        const CliRun run = finishCli(*process, 20000);
        QVERIFY2(run.exitCode == 2, qPrintable(run.describe()));
        QVERIFY2(run.err.contains("The status stream ended after"), qPrintable(run.describe()));
        // What arrived before is in the file.
        QVERIFY(csvLines("lost.csv").size() >= 4);
    }

    void unwritableFilesExit4BeforeTheRun()
    {
        // Both paths must be refused with exit 4 before any run starts; otherwise the watch would
        // simply go on.
        const CliRun csv = runCli({"--offline", "status", "--watch", "--csv", "no/such/dir/x.csv"});
        QVERIFY2(csv.exitCode == 4, qPrintable(csv.describe()));
        const CliRun plot = runCli({"--offline", "status", "--plot", "no/such/dir/x.png"});
        QVERIFY2(plot.exitCode == 4, qPrintable(plot.describe()));
    }
};

QTEST_GUILESS_MAIN(TestCliStatus)
#include "test_status.moc"
