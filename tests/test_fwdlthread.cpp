// Firmware download worker: the real dfu-util against the simulated boot
// loader, so the verdict, the output files and the arguments are what a unit
// would see. A shell stand-in remains only for a tool that hangs.

#include "bootloader/dfuutilrun.h"
#include "firmware/fwdlthread.h"
#include "sim/bootloader/bootloaderstate.h"
#include "standintool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtTest>
#include <memory>

namespace {

// Sets PATH to the given value for the lifetime of this object; the destructor puts back the value
// captured before the change, so a scope bounds which dfu-util the worker finds.
class PathOverride {
public:
    explicit PathOverride(const QByteArray& path) : m_old(qgetenv("PATH")) { qputenv("PATH", path); }
    ~PathOverride() { qputenv("PATH", m_old); }

private:
    QByteArray m_old;
};

// Collects the worker's signals in the test thread (queued), so no test state
// is touched from the worker's thread.
class Recorder : public QObject {
    Q_OBJECT
public:
    // These connections are queued, so the lists and counters change only while the test thread
    // processes events, for example inside the QTRY_ macros or processEvents. Reading them right
    // after a synchronous call shows nothing new yet.
    explicit Recorder(fwdlthread* w)
    {
        connect(w, &fwdlthread::sigPrintf, this, [this](QByteArray b) { printed << b; }, Qt::QueuedConnection);
        connect(w, &fwdlthread::sig_BootloadermodeDetected, this, [this] { ++detected; }, Qt::QueuedConnection);
        connect(w, &fwdlthread::sigDownloadFinished, this,
                [this](DownloadVerdict v, QString detail) {
                    // Only the outcome of each verdict is kept. Its detail text goes to the
                    // parallel details list, at the same index.
                    verdicts << v.outcome;
                    details << detail;
                },
                Qt::QueuedConnection);
    }
    QList<QByteArray> printed;
    int detected = 0;
    QList<DownloadOutcome> verdicts;
    QStringList details;
};

}  // namespace

// This registration lets DownloadOutcome be a QTest data column, be fetched with QFETCH and be
// compared in QCOMPARE.
Q_DECLARE_METATYPE(DownloadOutcome)

class TestFwdlThread : public QObject {
    Q_OBJECT

    QString m_bin;
    QString m_argvFile;
    // The directory where the simulated boot loader keeps its state. initTestCase exports it
    // through QUORVEL_DFU_STATE.
    QString m_state;

    // A stand-in dfu-util that records its arguments, prints the given
    // bytes, then runs `tail` (exec sleep ...): for a tool that hangs.
    void standIn(const QByteArray& out, const QByteArray& tail)
    {
        // The output bytes go through a file and cat, so any bytes can be printed without shell
        // quoting.
        const QString outFile = m_bin + QStringLiteral("/out.bin");
        QVERIFY(writeFile(outFile, out));
        QFile::remove(m_argvFile);
        // printf '%s\0' writes each argument followed by a NUL, so arguments holding blanks or
        // newlines stay separable. The tail is appended unquoted, as shell code.
        const QByteArray script = "#!/bin/sh\n"
                                  "printf '%s\\0' \"$@\" > " + shellQuote(m_argvFile) + "\n"
                                  "cat " + shellQuote(outFile) + "\n" + tail + "\n";
        QVERIFY(writeExecutable(m_bin + QStringLiteral("/dfu-util"), script));
    }
    QByteArray pathWithStandIn() const { return QFile::encodeName(m_bin) + ':' + qgetenv("PATH"); }

    // The simulated unit sits in its boot loader with these faults.
    BootLoaderState unitInBootLoader(const BootLoaderFaults& faults = BootLoaderFaults())
    {
        // clear() runs before the faults are written, so faults and images from an earlier test do
        // not carry over. Presence is then stamped a minute in the past, so the unit already
        // counts as present.
        BootLoaderState state(QFile::encodeName(m_state).toStdString());
        state.clear();
        state.writeFaults(faults);
        state.writePresence(BootLoaderState::nowMs() - 60000);
        return state;
    }

    // A firmware image with our DFU suffix; returns its payload.
    QByteArray image(const QString& path, int size = 5000)
    {
        // The parent directory is created first, so paths inside new directories such as "my
        // images/" work.
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QByteArray payload = firmwarePayload(size);
        // qFatal aborts the whole test run, not just the current test.
        if (!makeDfuImage(path, payload))
            qFatal("dfu-suffix failed on %s", qPrintable(path));
        return payload;
    }

    static QByteArray held(const BootLoaderState& state)
    {
        // The unit's received image is turned into a QByteArray, so it can be compared directly
        // with the payload that image() returned.
        const std::vector<uint8_t> bytes = state.image();
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
    }

private slots:
    void initTestCase()
    {
        // These directory names contain a blank, so every use of them must survive quoting.
        m_bin = QDir::current().filePath(QStringLiteral("stand-in bin"));
        m_argvFile = QDir::current().filePath(QStringLiteral("argv.bin"));
        m_state = QDir::current().filePath(QStringLiteral("unit state"));
        QDir().mkpath(m_bin);
        QDir().mkpath(m_state);
        useStandInDfuUtil();
        // Points QUORVEL_DFU_STATE at the same directory that unitInBootLoader writes to.
        qputenv("QUORVEL_DFU_STATE", QFile::encodeName(m_state));
    }

    // The worker's verdict for each kind of boot loader, and the unit's own
    // account of what it received.
    void verdictMatchesWhatTheUnitGot_data()
    {
        QTest::addColumn<QString>("faults");
        QTest::addColumn<DownloadOutcome>("outcome");
        QTest::addColumn<bool>("flashed");
        QTest::newRow("clean") << "" << DownloadOutcome::Confirmed << true;
        QTest::newRow("busy") << "busy-polls=2" << DownloadOutcome::Confirmed << true;
        QTest::newRow("leaves the bus after the last block")
            << "leave-after-last-block=1" << DownloadOutcome::SentUnconfirmed << true;
        QTest::newRow("re-enumerates on reset") << "reenumerate-on-reset=1" << DownloadOutcome::SentUnconfirmed << true;
        QTest::newRow("write error") << "write-error-block=3" << DownloadOutcome::Failed << false;
        QTest::newRow("silent mid-download") << "silent-from-block=3\nsilent-ms=300"
                                             << DownloadOutcome::Failed << false;
        QTest::newRow("absent") << "absent=1" << DownloadOutcome::Failed << false;
        QTest::newRow("not there yet") << "appear-after-ms=600000" << DownloadOutcome::Failed << false;
        // Here the verdict is SentUnconfirmed although our unit holds nothing, so the flashed
        // column does not follow from the outcome.
        QTest::newRow("another device in DFU mode")
            << "identity=0483:df11\nforeign-dfu-mode=1" << DownloadOutcome::SentUnconfirmed << false;
    }
    void verdictMatchesWhatTheUnitGot()
    {
        QFETCH(QString, faults);
        QFETCH(DownloadOutcome, outcome);
        QFETCH(bool, flashed);
        const BootLoaderState state = unitInBootLoader(BootLoaderFaults::fromText(faults.toStdString()));
        const QString path = QDir::current().filePath(QStringLiteral("fw.ubl"));
        const QByteArray payload = image(path);

        fwdlthread worker;
        Recorder rec(&worker);
        worker.procDownload(QFile::encodeName(path));
        // Waits up to 60 s while processing events, so the queued verdict can arrive.
        QTRY_COMPARE_WITH_TIMEOUT(rec.verdicts.size(), 1, 60000);
        QCOMPARE(rec.verdicts.first(), outcome);
        QCOMPARE(state.flashed().has_value(), flashed);
        if (flashed)
            QCOMPARE(held(state), payload);
        // Exactly one sigPrintf is expected, and it must carry the same bytes the worker saved in
        // stdout_download.txt.
        QCOMPARE(rec.printed.size(), 1);
        QCOMPARE(rec.printed.first(), readFile(QStringLiteral("stdout_download.txt")));
    }

    // The unit receives exactly the chosen file, whatever its name.
    void imagePathReachesTheToolIntact_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("blanks") << QDir::current().filePath(QStringLiteral("my images/new firmware 2.ubl"));
        QTest::newRow("quotes") << QDir::current().filePath(QStringLiteral("it's \"v2\".ubl"));
        QTest::newRow("non-ASCII") << QDir::current().filePath(QStringLiteral("Växjö/fästet ñ 固件.ubl"));
        QTest::newRow("shell characters") << QDir::current().filePath(QStringLiteral("$(touch x); `y` & z|*.ubl"));
        QTest::newRow("leading dash") << QDir::current().filePath(QStringLiteral("dash/-D.ubl"));
    }
    void imagePathReachesTheToolIntact()
    {
        QFETCH(QString, path);
        const BootLoaderState state = unitInBootLoader();
        const QByteArray payload = image(path, 3000);
        fwdlthread worker;
        Recorder rec(&worker);
        // The path is passed as UTF-8 to check that the non-ASCII row survives the trip to the
        // tool.
        worker.procDownload(path.toUtf8());
        QTRY_COMPARE_WITH_TIMEOUT(rec.verdicts.size(), 1, 60000);
        QCOMPARE(rec.verdicts.first(), DownloadOutcome::Confirmed);
        QCOMPARE(held(state), payload);
        // No file x exists afterwards, which shows the $(touch x) in the file name was never run
        // by a shell.
        QVERIFY(!QFile::exists(QStringLiteral("x")));
    }

    void outputFilesHoldTheLastRun()
    {
        fwdlthread worker;
        Recorder rec(&worker);
        const QString path = QDir::current().filePath(QStringLiteral("files.ubl"));
        image(path);

        unitInBootLoader();
        worker.procDownload(QFile::encodeName(path));
        // The file is read right after procDownload returns, so the test relies on that call
        // running the tool to completion before it returns.
        const QByteArray firstOut = readFile(QStringLiteral("stdout_download.txt"));
        QVERIFY(firstOut.contains("Download done."));

        unitInBootLoader(BootLoaderFaults::fromText("absent=1"));
        worker.procDownload(QFile::encodeName(path));
        QVERIFY(!readFile(QStringLiteral("stdout_download.txt")).contains("Download done."));
        QVERIFY(readFile(QStringLiteral("stderr_download.txt")).contains("No DFU capable USB device available"));

        // A tool that cannot even start leaves empty files, not the previous run's.
        const QString emptyBin = QDir::current().filePath(QStringLiteral("empty bin"));
        QDir().mkpath(emptyBin);
        {
            // PATH points only at an empty directory, so no dfu-util can be found. The inner
            // braces restore PATH before the files are checked.
            PathOverride none(QFile::encodeName(emptyBin));
            worker.procDownload(QFile::encodeName(path));
        }
        QCOMPARE(readFile(QStringLiteral("stdout_download.txt")), QByteArray());
        QCOMPARE(readFile(QStringLiteral("stderr_download.txt")), QByteArray());
        // The three queued verdicts are only delivered here, while QTRY processes events.
        QTRY_COMPARE_WITH_TIMEOUT(rec.verdicts.size(), 3, 20000);
        QCOMPARE(rec.verdicts, (QList<DownloadOutcome>{DownloadOutcome::Confirmed, DownloadOutcome::Failed,
                                                        DownloadOutcome::Failed}));
        QVERIFY(rec.details.last().contains(QStringLiteral("could not be started")));
    }

    void hangingToolIsKilledAtTheLimit()
    {
        standIn(kDfuUtilPreamble, "exec sleep 600");
        PathOverride path(pathWithStandIn());
        fwdlthread worker;
        worker.setTimings(10, 0, 1000);
        Recorder rec(&worker);
        worker.procDownload("hang.ubl");
        QTRY_COMPARE_WITH_TIMEOUT(rec.verdicts.size(), 1, 20000);
        QCOMPARE(rec.verdicts.first(), DownloadOutcome::Failed);
        QVERIFY(rec.details.first().contains(QStringLiteral("killed")));
        // What it printed before it hung is still kept.
        QCOMPARE(readFile(QStringLiteral("stdout_download.txt")), kDfuUtilPreamble);
    }

    void runWaitsForTheBootLoaderThenDownloads()
    {
        const BootLoaderState state = unitInBootLoader();
        const QString path = QDir::current().filePath(QStringLiteral("run path/fw å.ubl"));
        const QByteArray payload = image(path);

        fwdlthread worker;
        // A 60 s third timing gives the real download enough room within the limit.
        worker.setTimings(20, 0, 60000);
        worker.setImageFile(path.toUtf8());
        QCOMPARE(worker.imageFile(), path);
        Recorder rec(&worker);
        // The thread starts first and detection is reported afterwards, so the run must wait for
        // the boot loader before it downloads.
        worker.start();
        worker.procBootloadermode();
        // wait() returns true only if the run finished within 60 s.
        QVERIFY(worker.wait(60000));
        QTRY_COMPARE_WITH_TIMEOUT(rec.verdicts.size(), 1, 20000);
        QCOMPARE(rec.detected, 1);
        QCOMPARE(rec.verdicts.first(), DownloadOutcome::Confirmed);
        QCOMPARE(held(state), payload);
    }

    void stopEndsTheWaitWithoutRunningTheTool_data()
    {
        QTest::addColumn<bool>("bootLoaderSeen");
        QTest::newRow("waiting for the boot loader") << false;
        QTest::newRow("waiting for it to come up") << true;
    }
    void stopEndsTheWaitWithoutRunningTheTool()
    {
        QFETCH(bool, bootLoaderSeen);
        standIn("done\n", "exit 0");
        PathOverride path(pathWithStandIn());

        // Default timings: a 5 s settle time, so the stop lands inside a wait.
        fwdlthread worker;
        Recorder rec(&worker);
        worker.setImageFile("stop.ubl");
        worker.start();
        if (bootLoaderSeen) {
            worker.procBootloadermode();
            QTRY_COMPARE_WITH_TIMEOUT(rec.detected, 1, 20000);
        }
        worker.requestStop();
        QVERIFY(worker.wait(20000));
        // Any verdict already queued is delivered here, so the empty check that follows is
        // meaningful.
        QCoreApplication::processEvents();
        QVERIFY(rec.verdicts.isEmpty());
        QVERIFY(!QFile::exists(m_argvFile));
    }

    void stopKillsARunningDownload()
    {
        standIn(kDfuUtilPreamble, "exec sleep 600");
        PathOverride path(pathWithStandIn());
        auto worker = std::make_unique<fwdlthread>();
        worker->setTimings(10, 0, fwdlthread::defaultLimitMs);
        Recorder rec(worker.get());
        worker->setImageFile("long.ubl");
        // Here detection is reported before start(), the reverse order of
        // runWaitsForTheBootLoaderThenDownloads.
        worker->procBootloadermode();
        worker->start();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_argvFile), 20000);
        // The owner going away stops the worker and the tool.
        worker.reset();
        QTRY_COMPARE_WITH_TIMEOUT(rec.verdicts.size(), 1, 20000);
        QCOMPARE(rec.verdicts.first(), DownloadOutcome::Failed);
        QVERIFY(rec.details.first().contains(QStringLiteral("stopped")));
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestFwdlThread)
#include "test_fwdlthread.moc"
