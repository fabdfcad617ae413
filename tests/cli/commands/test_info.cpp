// info: what the unit says it is, from the simulated controller on a
// pseudo-terminal and offline; and what happens without a unit.

#include "cli/clirunner.h"

#include <QtTest>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

// Each slot starts the command-line program through runCli and judges it by its exit code, its
// JSON document on standard output or its text output.
class TestCliInfo : public QObject
{
    Q_OBJECT

private slots:
    void fromTheSimulatedUnit()
    {
        SimulatedUnit sim;
        // The simulator is started with hardware revision 12, which is the value the JSON check
        // and the text check below expect back.
        QVERIFY(sim.start({"--hw-revision", "12"}));
        const CliRun run = runCli({"--port", sim.path(), "--json", "info"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
        const QJsonObject doc = run.json();
        QCOMPARE(doc.value("firmware-version").toString(), QString("001:02 00345B"));
        QCOMPARE(doc.value("hardware-revision").toInt(), 12);
        QCOMPARE(doc.value("rs232-id").toString(), QString("QVL-SIM 0001"));
        QCOMPARE(doc.value("port").toString(), sim.path());
        // The unit here answers on a real port, so simulated is false even though a simulator
        // stands behind it; the offline slot expects true.
        QCOMPARE(doc.value("simulated").toBool(), false);

        // A second run without --json checks the text layout, where the labels are padded so that
        // the values line up.
        const CliRun text = runCli({"--port", sim.path(), "info"});
        QVERIFY2(text.exitCode == 0, qPrintable(text.describe()));
        QVERIFY(text.out.contains("Firmware version:   001:02 00345B"));
        QVERIFY(text.out.contains("Hardware revision:  12"));
    }

    void offline()
    {
        const CliRun run = runCli({"--offline", "--json", "info"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
        QCOMPARE(run.json().value("simulated").toBool(), true);
        QCOMPARE(run.json().value("firmware-version").toString(), QString("001:02 00345B"));
    }

    void noUnit_data()
    {
        QTest::addColumn<QStringList>("line");
        QTest::addColumn<QString>("says");
        // The missing port fails when the port is opened; the "PTY" row keeps a placeholder that
        // noUnit swaps for a live terminal that opens but never replies.
        QTest::newRow("missing port") << QStringList{"--port", "/dev/quorvel-nowhere", "info"} << "Cannot open the port";
        QTest::newRow("nothing answers") << QStringList{"--port", "PTY", "info"} << "did not";
    }

    void noUnit()
    {
        QFETCH(QStringList, line);
        QFETCH(QString, says);
        // A terminal nobody answers on: a silent unit.
        int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0);
        // The slave side can only be opened by the program after grantpt and unlockpt succeed on
        // the master.
        QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
        // Rows without the placeholder pass through unchanged; the PTY row gets the slave path
        // from ptsname.
        line.replaceInStrings("PTY", QString::fromLocal8Bit(::ptsname(master)));
        // --json goes after the command, which works because common options are accepted anywhere
        // on the line.
        const CliRun run = runCli(line + QStringList{"--json"});
        ::close(master);
        // A missing unit gives exit status 2, and the JSON document is still printed and carries
        // the same status.
        QVERIFY2(run.exitCode == 2, qPrintable(run.describe()));
        QVERIFY2(run.err.contains(says.toUtf8()), qPrintable(run.describe()));
        QCOMPARE(run.json().value("exit-status").toInt(), 2);
    }

    void writesTheSessionLog()
    {
        // Removing the log first means the header that must open the file can only come from this
        // run.
        QFile::remove("logg.txt");
        const CliRun run = runCli({"--offline", "info"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
        QFile log("logg.txt");
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        // The log is semicolon-separated with CRLF line ends and starts with its column header.
        QVERIFY(text.startsWith("Date;Time;Filename;Line;Text\r\n"));
        QVERIFY(text.contains(";context.cpp;"));
        QVERIFY(text.contains("SESSION STARTED"));
        QVERIFY(text.contains("Device connected"));
        QVERIFY(text.contains("SESSION CLOSED"));
    }
};

QTEST_GUILESS_MAIN(TestCliInfo)
#include "test_info.moc"
