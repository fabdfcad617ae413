// The firmware transaction without a window: the simulated unit on a real
// pseudo-terminal, its simulated boot loader reached by the system's dfu-util
// through the stand-in, the link of the command line, and the test answering
// the questions the way a front end does (later, from the event loop).

#include "firmwareimage.h"
#include "app/sessionlog.h"
#include "firmware/firmwaretransaction.h"
#include "firmware/serialunitlink.h"
#include "settings/settingsmanager.h"
#include "sim/bootloader/bootloaderstate.h"
#include "sim/bootloader/bootloaderswitch.h"
#include "sim/ptyserver.h"
#include "sim/simcontroller.h"
#include "standintool.h"

#include <QtTest>

#include <cstring>

namespace {

// One limit serves both the transaction's third wait and Bench::start's wait for the unit's first
// report.
constexpr int kWaitMs = 20000;

// Two parameter sets count as the same only if their whole bytes arrays match byte for byte.
bool sameParams(const param_t& a, const param_t& b)
{
    return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
}

// Reads the session log from the working directory and keeps everything from the fifth
// ';'-separated field of each line on, so tests can match the message text without the leading
// fields.
QStringList sessionLogTexts()
{
    QStringList texts;
    const QByteArray bytes = readFile(QStringLiteral("logg.txt"));
    for (const QByteArray& line : bytes.split('\n'))
        texts << QString::fromUtf8(line).trimmed().section(QLatin1Char(';'), 4);
    return texts;
}

// The unit on its stable link with its boot loader, the link and the
// transaction over it, and what the transaction asked and said.
struct Bench {
    // Members are built in declaration order, so server and loader can take controller's and
    // server's addresses in their initialisers; they are destroyed in reverse order, so tx goes
    // first and link goes before log and the rest.
    SimController controller;
    PtyServer server{&controller};
    BootLoaderSwitch loader;
    SettingsManager settings;
    SessionLog log{QStringLiteral("logg.txt")};
    std::unique_ptr<SerialUnitLink> link;
    std::unique_ptr<FirmwareTransaction> tx;
    QList<FirmwareTransaction::Question> asked;
    QStringList details;
    QList<FirmwareTransaction::Outcome> outcomes;
    // Stays -1 until the first downloadProgress signal arrives.
    int lastPercent = -1;

    explicit Bench(const QString& stateFolder) : loader(&controller, &server, stateFolder) {}

    // Puts the customer's settings on the simulated unit before its server and boot loader start,
    // builds the link and the transaction, and wires every signal before the link opens. It
    // returns false if any start fails or if the link has not reported those settings within
    // kWaitMs.
    bool start(const QString& linkPath, const BootLoaderFaults& faults, const param_t& customer)
    {
        controller.setParams(customer);
        if (!server.start(linkPath) || !loader.start(faults))
            return false;
        link = std::make_unique<SerialUnitLink>(&settings, linkPath);
        tx = std::make_unique<FirmwareTransaction>(link.get(), &log);
        tx->setWorkerTimings(20, 1000, 120000);
        tx->setWaits(5000, 60000, kWaitMs);
        QObject::connect(link.get(), &SerialUnitLink::reply, tx.get(), &FirmwareTransaction::procUnitReply);
        QObject::connect(link.get(), &SerialUnitLink::bootLoaderModeDue, tx.get(),
                         &FirmwareTransaction::procBootLoaderMode);
        // Each question is recorded with its detail and answered "yes" 50 ms later by a timer, so
        // answer() never runs inside the emission of the question signal itself.
        QObject::connect(tx.get(), &FirmwareTransaction::question, tx.get(),
                         [this](FirmwareTransaction::Question q, const QString& detail) {
                             asked << q;
                             details << detail;
                             // Answered from the event loop, as a person would.
                             QTimer::singleShot(50, tx.get(), [this, q] { tx->answer(q, true); });
                         });
        QObject::connect(tx.get(), &FirmwareTransaction::finished, tx.get(),
                         [this](FirmwareTransaction::Outcome o, const QString&) { outcomes << o; });
        QObject::connect(tx.get(), &FirmwareTransaction::downloadProgress, tx.get(),
                         [this](int percent) { lastPercent = percent; });
        // The link is opened only after all the connections are made, so even its first reply
        // reaches the transaction.
        if (!link->open())
            return false;
        QElapsedTimer t;
        t.start();
        // The test waits both for a report and for device params that equal the customer's, so the
        // link already holds the values the test later expects to find restored.
        while (!(link->unitReported() && sameParams(link->deviceParams(), customer))) {
            if (t.elapsed() > kWaitMs)
                return false;
            QTest::qWait(20);
        }
        return true;
    }

    // Returns false if the transaction refuses to start or is still running after 120 s; the event
    // loop is turned every 20 ms so the timers and queued answers keep running.
    bool runToEnd(const QString& image)
    {
        if (!tx->start(image))
            return false;
        QElapsedTimer t;
        t.start();
        while (tx->running()) {
            if (t.elapsed() > 120000)
                return false;
            QTest::qWait(20);
        }
        return true;
    }
};

}  // namespace

class TestFirmwareTransaction : public QObject
{
    Q_OBJECT

    QString m_state;
    int m_units = 0;

    // Each call gives a fresh path (unit-1, unit-2, ...) in the current directory, so no two test
    // functions share a link path.
    QString nextLink() { return QDir::current().filePath(QStringLiteral("unit-%1").arg(++m_units)); }
    // Reads the boot loader's state from the same folder that each Bench's switch is given.
    BootLoaderState stateFolder() const { return BootLoaderState(QFile::encodeName(m_state).toStdString()); }

private slots:
    void initTestCase()
    {
        m_state = QDir::current().filePath(QStringLiteral("unit state"));
        // The state folder is shared by every Bench in this run and is created once here.
        QVERIFY(QDir().mkpath(m_state));
        // Set once, before any thread runs: dfu-util and the unit's boot loader
        // are found through them.
        qputenv("PATH", QByteArray(DFU_STANDIN_BIN) + ':' + qgetenv("PATH"));
        qputenv("QUORVEL_DFU_STATE", QFile::encodeName(m_state));
    }

    void wholeTransactionRestoresTheSettings();
    void failedDownloadLeavesTheUnitInItsBootLoader();
};

void TestFirmwareTransaction::wholeTransactionRestoresTheSettings()
{
    // These three settings differ from the defaults, so sameParams can tell the customer's values
    // apart from factory ones after the flash.
    param_t customer = SimController::defaultParams();
    customer.setRunSpeed(4321);
    customer.bytes[PB_SLEEP_DELAY] = 42;
    customer.bytes[PB_BUZZER] = 0;
    Bench bench(m_state);
    QVERIFY(bench.start(nextLink(), BootLoaderFaults(), customer));
    // The build word is expected to rise by exactly one after a successful flash.
    const int buildBefore = bench.controller.unit().version[3];
    const QString versionBefore = bench.link->firmwareVersionText();
    const QString image = QDir::current().filePath(QStringLiteral("fw one.ubl"));
    const QByteArray body = imageBody(6000, 1);
    QVERIFY(writeFile(image, body));

    QVERIFY(bench.runToEnd(image));

    QCOMPARE(bench.outcomes, QList<FirmwareTransaction::Outcome>{FirmwareTransaction::Outcome::Restored});
    // The questions must come in this order, so details.at(1) is the text of the restore question.
    QCOMPARE(bench.asked, (QList<FirmwareTransaction::Question>{FirmwareTransaction::Question::AcknowledgeResult,
                                                                 FirmwareTransaction::Question::RestoreSettings}));
    QVERIFY2(bench.details.at(1).contains(QLatin1String("Max Run Speed: now")), qPrintable(bench.details.at(1)));
    QCOMPARE(bench.tx->lastVerdict().outcome, DownloadOutcome::Confirmed);
    QCOMPARE(bench.lastPercent, 100);

    // New firmware on the unit, the customer's settings on it and on the link.
    const BootLoaderState state = stateFolder();
    // The boot loader must hold the written body byte for byte.
    const std::vector<uint8_t> held = state.image();
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(held.data()), int(held.size())), body);
    QCOMPARE(bench.controller.unit().version[3], buildBefore + 1);
    QVERIFY(sameParams(bench.controller.params(), customer));
    QVERIFY(bench.link->isConnected());
    QVERIFY(bench.link->firmwareVersionText() != versionBefore);

    // The snapshot holds the settings of before; the log tells the story.
    const SnapshotParse snapshot = SnapshotFile::read(bench.tx->snapshotFile());
    QVERIFY2(snapshot.snapshot, qPrintable(snapshot.errorText));
    QVERIFY(sameParams(snapshot.snapshot->params, customer));
    const QStringList log = sessionLogTexts();
    QVERIFY(log.contains("Parameter snapshot written to " + bench.tx->snapshotFile()));
    QVERIFY(log.contains(QStringLiteral("Firmware version before the download: %1, after: %2")
                             .arg(versionBefore, bench.link->firmwareVersionText())));
    QVERIFY(log.contains("Saved settings restored and verified"));
}

void TestFirmwareTransaction::failedDownloadLeavesTheUnitInItsBootLoader()
{
    param_t customer = SimController::defaultParams();
    customer.setRunSpeed(2345);
    Bench bench(m_state);
    // The boot loader is set to fail the write of block 2, so only the acknowledge question may
    // come and no restore is offered.
    QVERIFY(bench.start(nextLink(), BootLoaderFaults::fromText("write-error-block=2"), customer));
    const int buildBefore = bench.controller.unit().version[3];
    const QString image = QDir::current().filePath(QStringLiteral("fw two.ubl"));
    QVERIFY(writeFile(image, imageBody(4000, 2)));

    QVERIFY(bench.runToEnd(image));

    QCOMPARE(bench.outcomes, QList<FirmwareTransaction::Outcome>{FirmwareTransaction::Outcome::DownloadFailed});
    QCOMPARE(bench.asked, QList<FirmwareTransaction::Question>{FirmwareTransaction::Question::AcknowledgeResult});
    QCOMPARE(bench.details.first(), DfuVerdict::stageText(DownloadStage::Refused));
    QCOMPARE(bench.tx->lastVerdict().failedStage, DownloadStage::Refused);
    // Nothing was flashed, the unit stays in its boot loader with its old build, and the link has
    // dropped.
    QVERIFY(!stateFolder().flashed().has_value());
    QVERIFY(bench.controller.inBootLoader());
    QCOMPARE(bench.controller.unit().version[3], buildBefore);
    QVERIFY(!bench.link->isConnected());
    // A failure is logged as the stage text followed by the verdict's evidence in brackets.
    QVERIFY(sessionLogTexts().contains("Firmware download failed: " + DfuVerdict::stageText(DownloadStage::Refused) +
                                       " (" + bench.tx->lastVerdict().evidence + ")"));
}

QTEST_GUILESS_MAIN(TestFirmwareTransaction)
#include "test_firmwaretransaction.moc"
