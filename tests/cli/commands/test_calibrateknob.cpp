// calibrate-knob: the dialogue against a simulated hand unit whose knob a
// technician turns from end stop to end stop.

#include "cli/clirunner.h"

#include <QtTest>

namespace {

// Reads standard error until `text` appears (after `from`).
bool waitForText(QProcess& process, QByteArray* seen, const QByteArray& text, int from = 0)
{
    QDeadlineTimer deadline(30000);
    while (seen->indexOf(text, from) < 0 && !deadline.hasExpired() && process.state() == QProcess::Running) {
        process.waitForReadyRead(100);
        seen->append(process.readAllStandardError());
    }
    return seen->indexOf(text, from) >= 0;
}

} // namespace

class TestCliCalibrateKnob : public QObject
{
    Q_OBJECT

    QProcessEnvironment word()
    {
        QProcessEnvironment env;
        env.insert("QUORVEL_SERVICE_PASSWORD", serviceWord("Protected parameters"));
        return env;
    }

private slots:
    void bothEndStopsInRange()
    {
        SimulatedUnit sim;
        QVERIFY(sim.start({"--knob-end-stops", "--log-writes"}));
        auto cli = startCli({"--port", sim.path(), "--json", "calibrate-knob"}, word());
        QByteArray err;
        // MIN: the knob rests at the clockwise stop first.
        QVERIFY2(waitForText(*cli, &err, "Click on Sample!"), err.constData());
        cli->write("\n");
        QVERIFY2(waitForText(*cli, &err, "MIN sampled at"), err.constData());
        const int afterMin = err.size();
        QVERIFY2(waitForText(*cli, &err, "Click on Sample!", afterMin), err.constData());
        cli->write("\n");
        const CliRun run = finishCli(*cli, 20000);
        QVERIFY2(run.exitCode == 0, qPrintable(run.describe() + err));
        const QJsonObject doc = run.json();
        QCOMPARE(doc.value("min-ok").toBool(), true);
        QCOMPARE(doc.value("max-ok").toBool(), true);
        QCOMPARE(doc.value("min-sample").toInt(), 90);
        QVERIFY(doc.value("max-sample").toInt() > 3790);  // prompted on the way to the stop
        // Each sample sent the page's calibration command, and nothing else reached the unit.
        QCOMPARE(sim.stopAndReadOutput(), QByteArray("command 16\ncommand 16\n"));
    }

    void anOutOfRangeSampleFails()
    {
        // The offline unit's knob sweeps; sampled at once it is nowhere near the stops.
        auto cli = startCli({"--offline", "--json", "calibrate-knob"}, word());
        QByteArray err;
        QVERIFY2(waitForText(*cli, &err, "Knob"), err.constData());
        cli->write("\n");
        QVERIFY2(waitForText(*cli, &err, "MIN sampled at"), err.constData());
        QVERIFY2(waitForText(*cli, &err, "Knob", err.size()), err.constData());
        cli->write("\n");
        const CliRun run = finishCli(*cli, 20000);
        QVERIFY2(run.exitCode == 3, qPrintable(run.describe() + err));
        QCOMPARE(run.json().value("completed").toBool(), true);
        QVERIFY(!(run.json().value("min-ok").toBool() && run.json().value("max-ok").toBool()));
    }

    void stoppingOrAWrongWordExits3()
    {
        CliRun run = runCli({"--offline", "calibrate-knob"}, "q\n", word());
        QVERIFY2(run.exitCode == 3, qPrintable(run.describe()));
        QProcessEnvironment wrong;
        wrong.insert("QUORVEL_SERVICE_PASSWORD", "wrong");
        run = runCli({"--offline", "calibrate-knob"}, {}, wrong);
        QVERIFY2(run.exitCode == 3, qPrintable(run.describe()));
        QVERIFY(run.err.contains("Wrong password."));
    }
};

QTEST_GUILESS_MAIN(TestCliCalibrateKnob)
#include "test_calibrateknob.moc"
