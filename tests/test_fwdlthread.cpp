// Firmware download worker: the verdict comes from how dfu-util ended, the
// output files hold the last run, arguments reach the tool intact, and the
// waits and the tool can be stopped. Stand-in tools are shell scripts the
// test writes into a scratch bin folder put first on PATH.

#include "firmware/fwdlthread.h"
#include "standintool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtTest>
#include <memory>

namespace {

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
    explicit Recorder(fwdlthread* w)
    {
        connect(w, &fwdlthread::sigPrintf, this, [this](QByteArray b) { printed << b; }, Qt::QueuedConnection);
        connect(w, &fwdlthread::sig_BootloadermodeDetected, this, [this] { ++detected; }, Qt::QueuedConnection);
        connect(w, &fwdlthread::sigDownloadFinished, this,
                [this](bool ok, QByteArray out, QString detail) {
                    verdicts << ok;
                    outputs << out;
                    details << detail;
                },
                Qt::QueuedConnection);
    }
    QList<QByteArray> printed;
    int detected = 0;
    QList<bool> verdicts;
    QList<QByteArray> outputs;
    QStringList details;
};

}  // namespace

class TestFwdlThread : public QObject {
    Q_OBJECT

    QString m_bin;
    QString m_argvFile;

    // A stand-in dfu-util: records its arguments (NUL-separated), prints the
    // given bytes on stdout and stderr, then runs `tail` (exit N, exec sleep ...).
    void standIn(const QByteArray& out, const QByteArray& err, const QByteArray& tail)
    {
        const QString outFile = m_bin + QStringLiteral("/out.bin");
        const QString errFile = m_bin + QStringLiteral("/err.bin");
        QVERIFY(writeFile(outFile, out));
        QVERIFY(writeFile(errFile, err));
        QFile::remove(m_argvFile);
        const QByteArray script = "#!/bin/sh\n"
                                  "printf '%s\\0' \"$@\" > " + shellQuote(m_argvFile) + "\n"
                                  "cat " + shellQuote(outFile) + "\n"
                                  "cat " + shellQuote(errFile) + " >&2\n" + tail + "\n";
        const QString tool = m_bin + QStringLiteral("/dfu-util");
        QVERIFY(writeExecutable(tool, script));
    }

    QStringList recordedArgs()
    {
        return recordedArguments(m_argvFile);
    }

    QByteArray pathWithStandIn() const { return QFile::encodeName(m_bin) + ':' + qgetenv("PATH"); }

private slots:
    void initTestCase()
    {
        m_bin = QDir::current().filePath(QStringLiteral("stand-in bin"));
        m_argvFile = QDir::current().filePath(QStringLiteral("argv.bin"));
        QDir().mkpath(m_bin);
    }

    void verdictComesFromTheExit_data()
    {
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<bool>("ok");
        QTest::newRow("preamble, exit 0") << kDfuUtilPreamble + "Download done.\n" << QByteArray() << QByteArray("exit 0") << true;
        // dfu-util 0.11 prints the old success text before it sends anything.
        QTest::newRow("preamble, exit 74")
            << kDfuUtilPreamble << QByteArray("dfu-util: Error during download get_status\n") << QByteArray("exit 74") << false;
        QTest::newRow("silent, exit 1") << QByteArray() << QByteArray() << QByteArray("exit 1") << false;
        QTest::newRow("exit 0 without the old text") << QByteArray("Done!\n") << QByteArray() << QByteArray("exit 0") << true;
        QTest::newRow("preamble, killed by a signal") << kDfuUtilPreamble << QByteArray() << QByteArray("kill -9 $$") << false;
    }
    void verdictComesFromTheExit()
    {
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        QFETCH(QByteArray, tail);
        QFETCH(bool, ok);
        standIn(out, err, tail);
        PathOverride path(pathWithStandIn());

        fwdlthread worker;
        Recorder rec(&worker);
        worker.procDownload(QFile::encodeName(QDir::current().filePath(QStringLiteral("fw.ubl"))));
        QTRY_COMPARE_WITH_TIMEOUT(rec.verdicts.size(), 1, 20000);
        QCOMPARE(rec.verdicts.first(), ok);
        QCOMPARE(rec.outputs.first(), out);
        QCOMPARE(rec.printed, QList<QByteArray>{out});
    }

    void argumentsReachTheToolIntact_data()
    {
        QTest::addColumn<QString>("image");
        QTest::newRow("blanks") << QDir::current().filePath(QStringLiteral("my images/new firmware 2.ubl"));
        QTest::newRow("quotes") << QDir::current().filePath(QStringLiteral("it's \"v2\".ubl"));
        QTest::newRow("non-ASCII") << QDir::current().filePath(QStringLiteral("Växjö/fästet ñ 固件.ubl"));
        QTest::newRow("shell characters") << QDir::current().filePath(QStringLiteral("$(touch x); `y` & z|*.ubl"));
        QTest::newRow("newline") << QDir::current().filePath(QStringLiteral("two\nlines.ubl"));
    }
    void argumentsReachTheToolIntact()
    {
        QFETCH(QString, image);
        standIn("ok\n", QByteArray(), "exit 0");
        PathOverride path(pathWithStandIn());

        fwdlthread worker;
        Recorder rec(&worker);
        worker.procDownload(image.toUtf8());
        QTRY_COMPARE_WITH_TIMEOUT(rec.verdicts.size(), 1, 20000);
        QVERIFY(rec.verdicts.first());
        QCOMPARE(recordedArgs(), (QStringList{"-R", "-d", "3f41:6a2c", "-D", image}));
        QVERIFY(!QFile::exists(QStringLiteral("x")));
    }

    void outputFilesHoldTheLastRun()
    {
        PathOverride path(pathWithStandIn());
        fwdlthread worker;
        Recorder rec(&worker);

        QByteArray longOut = kDfuUtilPreamble.repeated(50);
        longOut += QByteArray("\0\xff\xfe binary\r\n", 13);
        standIn(longOut, QByteArray("first error output\n").repeated(40), "exit 0");
        worker.procDownload("a.ubl");
        QCOMPARE(readFile(QStringLiteral("stdout_download.txt")), longOut);

        const QByteArray shortOut("short\n");
        const QByteArray shortErr("x\xc3\xa5\0y", 5);
        standIn(shortOut, shortErr, "exit 3");
        worker.procDownload("b.ubl");
        QCOMPARE(readFile(QStringLiteral("stdout_download.txt")), shortOut);
        QCOMPARE(readFile(QStringLiteral("stderr_download.txt")), shortErr);

        // A tool that cannot even start leaves empty files, not the previous run's.
        const QString emptyBin = QDir::current().filePath(QStringLiteral("empty bin"));
        QDir().mkpath(emptyBin);
        {
            PathOverride none(QFile::encodeName(emptyBin));
            worker.procDownload("c.ubl");
        }
        QCOMPARE(readFile(QStringLiteral("stdout_download.txt")), QByteArray());
        QCOMPARE(readFile(QStringLiteral("stderr_download.txt")), QByteArray());
        QTRY_COMPARE_WITH_TIMEOUT(rec.verdicts.size(), 3, 20000);
        QCOMPARE(rec.verdicts, (QList<bool>{true, false, false}));
        QVERIFY(rec.details.last().contains(QStringLiteral("could not be started")));
    }

    void realDfuUtilWithoutDeviceFails()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("dfu-util")).isEmpty(), "dfu-util not installed");
        const QString image = QDir::current().filePath(QStringLiteral("real tool/fw ä.ubl"));
        QVERIFY(writeFile(image, QByteArray(1024, '\x5a')));
        fwdlthread worker;
        Recorder rec(&worker);
        worker.procDownload(image.toUtf8());
        QTRY_COMPARE_WITH_TIMEOUT(rec.verdicts.size(), 1, 20000);
        QVERIFY(!rec.verdicts.first());
        QVERIFY(readFile(QStringLiteral("stdout_download.txt")).contains("dfu-util"));
    }

    void hangingToolIsKilledAtTheLimit()
    {
        standIn(kDfuUtilPreamble, QByteArray(), "exec sleep 600");
        PathOverride path(pathWithStandIn());
        fwdlthread worker;
        worker.setTimings(10, 0, 1000);
        Recorder rec(&worker);
        worker.procDownload("hang.ubl");
        QTRY_COMPARE_WITH_TIMEOUT(rec.verdicts.size(), 1, 20000);
        QVERIFY(!rec.verdicts.first());
        QVERIFY(rec.details.first().contains(QStringLiteral("killed")));
        // What it printed before it hung is still kept.
        QCOMPARE(readFile(QStringLiteral("stdout_download.txt")), kDfuUtilPreamble);
    }

    void runWaitsForTheBootLoaderThenDownloads()
    {
        standIn("done\n", QByteArray(), "exit 0");
        PathOverride path(pathWithStandIn());
        const QString image = QDir::current().filePath(QStringLiteral("run path/fw å.ubl"));

        fwdlthread worker;
        worker.setTimings(20, 0, 60000);
        worker.setImageFile(image.toUtf8());
        QCOMPARE(worker.imageFile(), image);
        Recorder rec(&worker);
        worker.start();
        worker.procBootloadermode();
        QVERIFY(worker.wait(20000));
        QTRY_COMPARE_WITH_TIMEOUT(rec.verdicts.size(), 1, 20000);
        QCOMPARE(rec.detected, 1);
        QVERIFY(rec.verdicts.first());
        QCOMPARE(recordedArgs().last(), image);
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
        standIn("done\n", QByteArray(), "exit 0");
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
        QCoreApplication::processEvents();
        QVERIFY(rec.verdicts.isEmpty());
        QVERIFY(!QFile::exists(m_argvFile));
    }

    void stopKillsARunningDownload()
    {
        standIn(kDfuUtilPreamble, QByteArray(), "exec sleep 600");
        PathOverride path(pathWithStandIn());
        auto worker = std::make_unique<fwdlthread>();
        worker->setTimings(10, 0, fwdlthread::defaultLimitMs);
        Recorder rec(worker.get());
        worker->setImageFile("long.ubl");
        worker->procBootloadermode();
        worker->start();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_argvFile), 20000);
        // The owner going away stops the worker and the tool.
        worker.reset();
        QTRY_COMPARE_WITH_TIMEOUT(rec.verdicts.size(), 1, 20000);
        QVERIFY(!rec.verdicts.first());
        QVERIFY(rec.details.first().contains(QStringLiteral("stopped")));
    }
};

QTEST_GUILESS_MAIN(TestFwdlThread)
#include "test_fwdlthread.moc"
