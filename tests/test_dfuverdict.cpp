// What a dfu-util run did to the unit, judged from transcripts the real
// dfu-util 0.11 printed against each kind of simulated boot loader, and from
// runs that never got that far.

#include "firmware/dfuverdict.h"

#include <QFile>
#include <QtTest>

// Registering these three types as metatypes lets QTest data columns and QFETCH carry them.
Q_DECLARE_METATYPE(DownloadOutcome)
Q_DECLARE_METATYPE(DownloadStage)
Q_DECLARE_METATYPE(ToolRun)

namespace {

// Loads one part of a recorded transcript, stored as name.part under the source tree that
// QUORVEL_SOURCE_DIR names; the parts read here are exit, stdout and stderr.
QByteArray transcriptPart(const QString& name, const char* part)
{
    QFile f(qEnvironmentVariable("QUORVEL_SOURCE_DIR") + QStringLiteral("/tests/bootloader/transcripts/") + name +
            QLatin1Char('.') + QLatin1String(part));
    // A missing transcript stops the whole run with qFatal, so an empty byte array is never judged
    // as if it were a real run.
    if (!f.open(QIODevice::ReadOnly))
        qFatal("transcript %s.%s missing", qPrintable(name), part);
    return f.readAll();
}

// Rebuilds a run that started and exited on its own, so the verdict can rest only on the recorded
// exit code and the two output streams.
ToolRun recorded(const QString& name)
{
    ToolRun run;
    run.started = true;
    run.exitedNormally = true;
    // The exit part holds the code as text; trimmed drops the trailing newline before toInt, which
    // gives 0 for text it cannot parse.
    run.exitCode = transcriptPart(name, "exit").trimmed().toInt();
    run.standardOutput = transcriptPart(name, "stdout");
    run.standardError = transcriptPart(name, "stderr");
    return run;
}

// The output of a download that reached 100% and printed its done line; the other-ends cases build
// on it, so their failures cannot come from an unfinished transfer.
const QByteArray kCompleted = "Device ID 3f41:6a2c\n"
                              "Download\t[=========================] 100%         5000 bytes\n"
                              "Download done.\n";

}  // namespace

class TestDfuVerdict : public QObject {
    Q_OBJECT

private slots:
    void judgesRealTranscripts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<DownloadOutcome>("outcome");
        QTest::addColumn<DownloadStage>("stage");
        // The row tag doubles as the transcript name, so each tag must match a file set on disk.
        const auto row = [](const char* name, DownloadOutcome o, DownloadStage s) {
            QTest::newRow(name) << QString::fromLatin1(name) << o << s;
        };
        using O = DownloadOutcome;
        using S = DownloadStage;
        row("success", O::Confirmed, S::None);
        row("busy", O::Confirmed, S::None);
        row("appears-late-already-there", O::Confirmed, S::None);
        // The image went out whole; the boot loader left before it could say so.
        row("leaves-bus-after-last-block", O::SentUnconfirmed, S::None);
        row("reenumerates-on-reset", O::SentUnconfirmed, S::None);
        row("absent", O::Failed, S::BootLoaderNotFound);
        row("appears-late-not-yet", O::Failed, S::BootLoaderNotFound);
        row("not-in-boot-loader", O::Failed, S::BootLoaderNotFound);
        row("other-identity", O::Failed, S::BootLoaderNotFound);
        // dfu-util exits 0 having loaded a device of another identity: only
        // the unit's return can say whether that was the unit.
        row("other-identity-dfu-mode", O::SentUnconfirmed, S::None);
        row("write-error", O::Failed, S::Refused);
        row("silent-mid-download", O::Failed, S::Transfer);
    }
    void judgesRealTranscripts()
    {
        QFETCH(QString, name);
        QFETCH(DownloadOutcome, outcome);
        QFETCH(DownloadStage, stage);
        const DownloadVerdict v = DfuVerdict::judge(recorded(name));
        QCOMPARE(v.outcome, outcome);
        QCOMPARE(v.failedStage, stage);
        // imageSent holds for Confirmed and SentUnconfirmed alike and for no Failed verdict.
        QCOMPARE(v.imageSent(), outcome != DownloadOutcome::Failed);
        // Only a Confirmed verdict may leave its evidence empty.
        if (outcome != DownloadOutcome::Confirmed)
            QVERIFY2(!v.evidence.isEmpty(), "a verdict other than a clean end names its evidence");
    }

    // Runs that end other than by dfu-util's own exit, and complaints the
    // tool does not know: never read as a sent image.
    void failsOtherEnds_data()
    {
        QTest::addColumn<ToolRun>("run");
        QTest::addColumn<DownloadStage>("stage");
        // A default ToolRun counts as never started; only the start error is filled in.
        ToolRun notStarted;
        notStarted.startError = QStringLiteral("No such file or directory");
        QTest::newRow("not started") << notStarted << DownloadStage::ToolNotStarted;

        // killed, stopped and crashed are copied before exitedNormally is set, so each differs
        // from base by one flag at most; crashed sets none, so an abnormal end with neither
        // timeout nor stop must read as a crash.
        ToolRun base;
        base.started = true;
        base.standardOutput = kCompleted;
        ToolRun killed = base;
        killed.timedOut = true;
        QTest::newRow("killed at the limit after completion") << killed << DownloadStage::ToolTimedOut;
        ToolRun stopped = base;
        stopped.stopped = true;
        QTest::newRow("stopped") << stopped << DownloadStage::ToolStopped;
        ToolRun crashed = base;
        QTest::newRow("crashed") << crashed << DownloadStage::ToolCrashed;

        // Copies from here on exit normally with code 74, so the stage has to be told from the
        // stderr or stdout text alone.
        base.exitedNormally = true;
        base.exitCode = 74;
        ToolRun unknown = base;
        unknown.standardError = "dfu-util: can't detach\ndfu-util: something new went wrong\n";
        QTest::newRow("unknown complaint after completion") << unknown << DownloadStage::Unknown;
        ToolRun endRefused = base;
        endRefused.standardError = "dfu-util: Error sending completion packet (LIBUSB_ERROR_PIPE)\n";
        QTest::newRow("end of image not taken") << endRefused << DownloadStage::Completion;
        ToolRun manifestError = base;
        // Appending puts the error status after the done line, so it falls in the manifest phase
        // rather than the transfer.
        manifestError.standardOutput += "DFU state(10) = dfuERROR, status(14) = Something went wrong\n";
        QTest::newRow("error status while manifesting") << manifestError << DownloadStage::Refused;
    }
    void failsOtherEnds()
    {
        QFETCH(ToolRun, run);
        QFETCH(DownloadStage, stage);
        const DownloadVerdict v = DfuVerdict::judge(run);
        QCOMPARE(v.outcome, DownloadOutcome::Failed);
        QCOMPARE(v.failedStage, stage);
        // Each failure stage reached here must also have a text to show.
        QVERIFY(!DfuVerdict::stageText(stage).isEmpty());
    }
};

// QTEST_GUILESS_MAIN is enough here because judging a run needs no widgets.
QTEST_GUILESS_MAIN(TestDfuVerdict)
#include "test_dfuverdict.moc"
