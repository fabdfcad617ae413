// The firmware procedure of the window, against the simulated controller on
// a real pseudo-terminal and its simulated boot loader, with the system's
// dfu-suffix and dfu-util. A recording wrapper first on PATH counts the runs
// and keeps the arguments; it hangs instead only where a test needs that.

#include "firmwareimage.h"
#include "app/mainwindow.h"
#include "bootloader/dfuutilrun.h"
#include "sim/bootloader/bootloaderstate.h"
#include "sim/bootloader/bootloaderswitch.h"
#include "console/snapshotfile.h"
#include "firmware/dfusuffix.h"
#include "firmware/fwdlthread.h"
#include "link/frame.h"
#include "protocol/vcommanagerthread.h"
#include "ui_mainwindow.h"
#include "standintool.h"
#include "windowfixture.h"

#include <QDial>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// The result lamp is checked by comparing its whole style sheet with these strings, so any change
// to the window's sheet text breaks those checks.
const QString kGrey = QStringLiteral("image: url(:/main/grey.png);");
const QString kYellow = QStringLiteral("image: url(:/main/yellow.png);");
const QString kGreen = QStringLiteral("image: url(:/main/green.png);");
const QString kRed = QStringLiteral("image: url(:/main/red.png);");
const QString kLinkRed = QStringLiteral("background-color: rgb(255, 0, 0);");

// One limit serves every wait for connection, polling and parameters. It is also passed as the
// third firmware wait.
const int kWaitMs = 20000;

// Appends 12 fields to the body, with product and vendor written low byte first, then a 4-byte
// CRC, so the result is 16 bytes longer than the body.
QByteArray withSuffix(const QByteArray& body, uint16_t vendor, uint16_t product)
{
    QByteArray image = body;
    const uint8_t fields[12] = {0xff, 0xff, uint8_t(product), uint8_t(product >> 8), uint8_t(vendor),
                                uint8_t(vendor >> 8), 0x00, 0x01, 'U', 'F', 'D', 16};
    image.append(reinterpret_cast<const char*>(fields), sizeof fields);
    // The CRC covers the body plus the 12 fields and is appended low byte first. Flipping the last
    // byte, as the damaged-suffix row does, makes it no longer match.
    const uint32_t crc = dfuCrc32(image, image.size());
    for (int i = 0; i < 4; ++i)
        image.append(char(crc >> (8 * i)));
    return image;
}

// These controls must all be disabled while the result box is up. While the download tool runs,
// none of them may be enabled either.
QStringList downloadControlNames()
{
    return {QStringLiteral("pushButtonDLFW"), QStringLiteral("pushButton_UserTab_Apply"),
            QStringLiteral("pushButton_ProtectedTab_Apply"), QStringLiteral("pushButton_UserTab_Cancel"),
            QStringLiteral("pushButton_ProtectedTab_Cancel"), QStringLiteral("pushButton_Start"),
            QStringLiteral("pushButton_Sample")};
}

// Names of the download controls that are enabled.
QStringList enabledDownloadControls(MainWindow& w)
{
    QStringList enabled;
    for (const QString& name : downloadControlNames()) {
        auto* button = w.findChild<QPushButton*>(name);
        // A button that cannot be found counts as enabled. A renamed control then fails the
        // emptiness check instead of being skipped.
        if (!button || button->isEnabled())
            enabled << name;
    }
    return enabled;
}

// The window as it stood while the result box was shown.
struct ResultBoxSeen {
    // count grows with every box, so one record serves a test with two downloads. The other fields
    // keep what the latest box saw.
    int count = 0;
    QString objectName;
    QString text;
    QString lamp;
    QString status;
    bool dialHidden = false;
    QStringList enabledControls;
};

// Notes the window's state while the result box is up, then presses Ok.
ModalAnswerer::Action noteResultBox(MainWindow* w, ResultBoxSeen* seen)
{
    // The state is read inside the callback because after Ok the window moves on. For example, a
    // "sent" status later becomes "Finished successful!".
    return [w, seen](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ++seen->count;
        seen->objectName = modal->objectName();
        seen->text = box ? box->text() : QString();
        seen->lamp = w->form()->label_FWDL_Result->styleSheet();
        seen->status = w->form()->label_DLFW_Status->text();
        seen->dialHidden = w->form()->dial_FWDL_Progress->isHidden();
        seen->enabledControls = enabledDownloadControls(*w);
        // A box that is not a QMessageBox, or that has no Ok button, is closed instead.
        if (box && box->button(QMessageBox::Ok))
            box->button(QMessageBox::Ok)->click();
        else
            modal->close();
    };
}

// The dial's values as they were written, and whether it was shown then.
struct DialRecord {
    QList<int> values;
    bool everHiddenWhileStepping = false;
};

void recordDial(MainWindow& w, DialRecord* record)
{
    QDial* dial = w.form()->dial_FWDL_Progress;
    // Every value written to the dial is recorded with its visibility at that moment. The
    // connection is tied to the window's lifetime.
    QObject::connect(dial, &QDial::valueChanged, &w, [dial, record](int v) {
        record->values << v;
        if (dial->isHidden())
            record->everHiddenWhileStepping = true;
    });
}

// Connected, and the unit's parameters are on show: what a technician waits
// for before starting a download.
bool waitReady(MainWindow& w)
{
    if (!waitConnected(w))
        return false;
    QElapsedTimer timer;
    timer.start();
    // The kind alone does not prove a live link: staleImageIsNoBackup shows KIND_IMAGE staying
    // after the link drops. For that reason waitConnected is checked first.
    while (w.DeviceParams().kind() != SimController::KIND_IMAGE) {
        if (timer.elapsed() > kWaitMs)
            return false;
        // qWait runs the event loop, so the window's queued signals and timers go on working
        // during the wait.
        QTest::qWait(20);
    }
    return true;
}

// Each value must be the previous one plus one, modulo 10: 8, 9, 0, 1 passes and 8, 0 fails. An
// empty or one-value list passes.
bool stepsCyclically(const QList<int>& values)
{
    for (int i = 1; i < values.size(); ++i)
        if (values[i] != (values[i - 1] + 1) % 10)
            return false;
    return true;
}

QStringList snapshotFiles()
{
    // Snapshot files are looked for in the current directory. init deletes them, so counts refer
    // to the running test only.
    return QDir::current().entryList({QStringLiteral("param_snapshot_*.json")}, QDir::Files, QDir::Name);
}

}  // namespace

class TestFirmwarePage : public QObject {
    Q_OBJECT

    QString m_bin;
    // The boot loader simulation keeps its state in this folder. It is handed to the window's
    // tools through QUORVEL_DFU_STATE and to BootLoaderSwitch directly.
    QString m_state;
    // The wrapper writes each argument here followed by a NUL byte; a later run overwrites it.
    QString m_argvFile;
    // The wrapper appends one "run" line per run.
    QString m_runsFile;
    QString m_hold;  // while it exists, the wrapper waits before running dfu-util
    QString m_hang;  // while it exists, the wrapper hangs instead
    // Counts the units handed out by nextLink, so each test gets a new link path.
    int m_units = 0;

    // Counts "run" lines, so the result is the number of wrapper runs since init removed the file.
    int toolRuns() const { return readFile(m_runsFile).count("run\n"); }
    QStringList recordedArgs() const { return recordedArguments(m_argvFile); }

    // A unit on a stable link (it keeps its path across the update) whose
    // boot loader behaves as `faults` say.
    QString nextLink() { return QDir::current().filePath(QStringLiteral("unit-%1").arg(++m_units)); }

    // Replaces the file dialog with a chooser that counts its calls and returns image. An empty
    // image stands for a cancelled dialog. limitMs is cut to 3000 in the hanging row so that run
    // ends quickly; returnMs is how long the window waits for the unit to come back.
    static void prepareWindow(MainWindow& w, const QString& image, int* chooserCalls, int limitMs = 120000,
                              int returnMs = 60000)
    {
        // The unit leaves its link within a poll of the simulated boot loader.
        w.SetFirmwareTimings(20, 1000, limitMs);
        w.SetFirmwareWaits(5000, returnMs, kWaitMs);
        w.SetFirmwareFileChooser([image, chooserCalls](QWidget*) {
            ++*chooserCalls;
            return image;
        });
        w.show();
    }

    static void clickDownload(MainWindow& w, ModalAnswerer& answers, QMessageBox::StandardButton answer)
    {
        // The confirmation box is modal and click() only returns once it is answered, so the
        // answer must be queued first.
        answers.then(pressButton(answer));
        w.form()->pushButtonDLFW->click();
    }

    static bool waitIdle(MainWindow& w, int timeoutMs = 120000)
    {
        QElapsedTimer timer;
        timer.start();
        // Idle alone is not enough: the procedure counts as finished only when the phase is Idle
        // and no download is in progress.
        while (w.CurrentFirmwarePhase() != MainWindow::FirmwarePhase::Idle || w.DownloadInProgress()) {
            if (timer.elapsed() > timeoutMs)
                return false;
            QTest::qWait(20);
        }
        return true;
    }

    static QByteArray held(const BootLoaderState& state)
    {
        // Copies the image bytes the simulated boot loader holds, so they can be compared with the
        // file's body.
        const std::vector<uint8_t> bytes = state.image();
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
    }

    // Builds a new reader on each call, so it sees what the boot loader wrote since the last look.
    BootLoaderState stateFolder() const { return BootLoaderState(QFile::encodeName(m_state).toStdString()); }

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(resources);
        // The folder names contain a blank on purpose, so paths with spaces must survive PATH and
        // the tools.
        m_bin = QDir::current().filePath(QStringLiteral("wrapper bin"));
        m_state = QDir::current().filePath(QStringLiteral("unit state"));
        m_argvFile = QDir::current().filePath(QStringLiteral("argv.bin"));
        m_runsFile = QDir::current().filePath(QStringLiteral("runs.txt"));
        m_hold = QDir::current().filePath(QStringLiteral("hold"));
        m_hang = QDir::current().filePath(QStringLiteral("hang"));
        QDir().mkpath(m_bin);
        QDir().mkpath(m_state);
        const QByteArray wrapper = "#!/bin/sh\n"
                                   "echo run >> " + shellQuote(m_runsFile) + "\n"
                                   "printf '%s\\0' \"$@\" > " + shellQuote(m_argvFile) + "\n"
                                   "while [ -e " + shellQuote(m_hold) + " ]; do sleep 0.05; done\n"
                                   "[ -e " + shellQuote(m_hang) + " ] && exec sleep 600\n"
                                   "exec " DFU_STANDIN_BIN "/dfu-util \"$@\"\n";
        QVERIFY(writeExecutable(m_bin + QStringLiteral("/dfu-util"), wrapper));
        // Set once, before any thread runs: the tools and the unit's boot
        // loader are found through them.
        qputenv("PATH", QFile::encodeName(m_bin) + ':' + qgetenv("PATH"));
        qputenv("QUORVEL_DFU_STATE", QFile::encodeName(m_state));
    }

    void init()
    {
        // Removing the hold and hang files keeps a test that stopped halfway from blocking the
        // next one. Removing the failing dfu-suffix lets later tests use the system's tool.
        for (const QString& f : {m_runsFile, m_hold, m_hang, m_argvFile, m_bin + QStringLiteral("/dfu-suffix")})
            QFile::remove(f);
        for (const QString& name : snapshotFiles())
            QFile::remove(name);
    }

    void confirmationNoStartsNothing();
    void verdictPerBootLoader_data();
    void verdictPerBootLoader();
    void transactionRestoresTheSettings();
    void secondDownloadAfterTheUnitReturned();
    void cancelledFileDialogSendsNothing();
    void failedSuffixStageSendsNothing_data();
    void failedSuffixStageSendsNothing();
    void staleImageIsNoBackup();
    void unitAlreadyInItsBootLoader();
    void retryAfterAFailedDownloadRestores();
    void closingDuringTheDownload_data();
    void closingDuringTheDownload();
};

void TestFirmwarePage::confirmationNoStartsNothing()
{
    SimulatedUnit unit;
    QVERIFY(unit.start());
    setSetting("VCom", "Connection", unit.path());
    const QString image = QDir::current().filePath(QStringLiteral("fw.ubl"));
    QVERIFY(writeFile(image, imageBody(2048, 1)));

    MainWindow w;
    int chooserCalls = 0;
    prepareWindow(w, image, &chooserCalls);
    QVERIFY(waitReady(w));

    QString title, text, informative;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon = QMessageBox::Warning;
    ModalAnswerer answers;
    // The confirmation box's look is recorded, then No is pressed.
    answers.then([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        title = box->windowTitle();
        text = box->text();
        informative = box->informativeText();
        buttons = box->standardButtons();
        defaultButton = box->standardButton(box->defaultButton());
        icon = box->icon();
        box->button(QMessageBox::No)->click();
    });
    w.form()->pushButtonDLFW->click();
    QVERIFY(answers.allAnswered());

    QCOMPARE(title, QString("Firmware download"));
    QCOMPARE(text, QString("You're about to download new firmware to connected device!"));
    QCOMPARE(informative, QString("The device will stop operating during this procedure.\r\n\r\n"
                                  "PLEASE NOTE: All settings will be reverted to factory default after a "
                                  "successful download!\r\n\r\nDo you want to continue?"));
    QCOMPARE(buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(defaultButton, QMessageBox::No);
    QCOMPARE(icon, QMessageBox::NoIcon);

    // Nothing is pending, nothing paused or locked: polling goes on.
    QVERIFY(!w.firmwareStartTimer()->isActive());
    QVERIFY(!w.moveHoldActive());
    QVERIFY(!w.manager()->IsPaused());
    QVERIFY(w.form()->tab_start->isEnabled());
    const int polls = unit.controller.requestCount(ID_STATUS);
    // Three more status polls after the answer show that polling goes on.
    QTRY_VERIFY_WITH_TIMEOUT(unit.controller.requestCount(ID_STATUS) >= polls + 3, kWaitMs);
    QCOMPARE(chooserCalls, 0);
    QCOMPARE(unit.controller.requestCount(ID_STM_PROG), 0);
    QVERIFY(!w.FirmwareWorker());
    QCOMPARE(toolRuns(), 0);
    QCOMPARE(w.form()->label_FWDL_Result->styleSheet(), kGrey);
    QVERIFY(w.form()->dial_FWDL_Progress->isHidden());
    QVERIFY(w.IsConnected());
    QVERIFY(snapshotFiles().isEmpty());
}

// Each kind of boot loader, through the real dfu-util: the lamp while the
// result box is up, and where the procedure ends once the unit has (or has
// not) come back.
void TestFirmwarePage::verdictPerBootLoader_data()
{
    QTest::addColumn<QString>("faults");
    QTest::addColumn<bool>("hang");
    QTest::addColumn<QString>("resultLamp");
    QTest::addColumn<QString>("resultStatus");
    QTest::addColumn<QString>("finalStatus");
    QTest::addColumn<bool>("flashed");
    const QString done = QStringLiteral("Finished successful!");
    const QString failed = QStringLiteral("Download failed!");
    const QString sent = QStringLiteral("Image sent; the unit will be checked when it returns.");
    // Columns: boot loader faults, whether the wrapper hangs, the lamp and status while the result
    // box is up, the status after it, and whether the boot loader holds a flashed image.
    QTest::newRow("clean") << "" << false << kGreen << done << done << true;
    QTest::newRow("busy while writing") << "busy-polls=2" << false << kGreen << done << done << true;
    // dfu-util exits 74 and 251 here; the unit got the whole image.
    QTest::newRow("leaves the bus after the last block") << "leave-after-last-block=1" << false << kGreen << sent
                                                         << done << true;
    QTest::newRow("re-enumerates on reset") << "reenumerate-on-reset=1" << false << kGreen << sent << done << true;
    QTest::newRow("write error") << "write-error-block=2" << false << kRed << failed << failed << false;
    QTest::newRow("stops answering") << "silent-from-block=3\nsilent-ms=300" << false << kRed << failed << failed
                                     << false;
    QTest::newRow("absent") << "absent=1" << false << kRed << failed << failed << false;
    QTest::newRow("dfu-util hangs past the limit") << "" << true << kRed << failed << failed << false;
    // dfu-util exits 0 having loaded somebody else's gadget: the unit never returns.
    QTest::newRow("another device in DFU mode") << "identity=0483:df11\nforeign-dfu-mode=1" << false << kGreen << sent
                                                << "The unit did not return after the download." << false;
}

void TestFirmwarePage::verdictPerBootLoader()
{
    QFETCH(QString, faults);
    QFETCH(bool, hang);
    QFETCH(QString, resultLamp);
    QFETCH(QString, resultStatus);
    QFETCH(QString, finalStatus);
    QFETCH(bool, flashed);

    SimulatedUnit unit;
    // Each row gets a new link path, so a unit from an earlier row cannot answer on it.
    QVERIFY(unit.start(nextLink()));
    BootLoaderSwitch loader(&unit.controller, &unit.server, m_state);
    QVERIFY(loader.start(BootLoaderFaults::fromText(faults.toStdString())));
    setSetting("VCom", "Connection", unit.path());
    if (hang)
        QVERIFY(writeFile(m_hang, QByteArray()));
    const QString image = QDir::current().filePath(QStringLiteral("fw.ubl"));
    QVERIFY(writeFile(image, imageBody(4096, 2)));
    // Element 3 of the version is compared after the download; a flash raises it by one.
    const int buildBefore = unit.controller.unit().version[3];

    MainWindow w;
    int chooserCalls = 0;
    prepareWindow(w, image, &chooserCalls, hang ? 3000 : 120000, 8000);
    QVERIFY(waitReady(w));

    ResultBoxSeen seen;
    ModalAnswerer answers;
    clickDownload(w, answers, QMessageBox::Yes);
    // The result box comes later, after the tool has run, so its answer can be queued after the
    // click has returned.
    answers.then(noteResultBox(&w, &seen));
    QVERIFY(waitIdle(w));
    QVERIFY(answers.allAnswered());

    QCOMPARE(seen.objectName, QString("firmwareResultBox"));
    QCOMPARE(seen.text, QString("Please restart device by disconnecting the USB cable and recycling the power!"));
    QCOMPARE(seen.lamp, resultLamp);
    QCOMPARE(seen.status, resultStatus);
    QVERIFY(seen.dialHidden);
    QVERIFY2(seen.enabledControls.isEmpty(), qPrintable(seen.enabledControls.join(' ')));

    QCOMPARE(w.form()->label_DLFW_Status->text(), finalStatus);
    // After the result box the lamp follows the final status: green only for "Finished
    // successful!", red for everything else.
    QCOMPARE(w.form()->label_FWDL_Result->styleSheet(), finalStatus == QLatin1String("Finished successful!") ? kGreen
                                                                                                             : kRed);
    QCOMPARE(stateFolder().flashed().has_value(), flashed);
    QCOMPARE(unit.controller.unit().version[3], flashed ? buildBefore + 1 : buildBefore);
    QCOMPARE(toolRuns(), 1);
    QCOMPARE(chooserCalls, 1);
    // Only the first four arguments are fixed; the fifth is a path to the prepared image copy.
    QCOMPARE(recordedArgs().mid(0, 4), QStringList({"-R", "-d", "3f41:6a2c", "-D"}));
    // A flashed unit is connected again; any other end shows the link down.
    QCOMPARE(w.IsConnected(), flashed);
    QCOMPARE(w.form()->pushButtonConnect->isHidden(), flashed);
    QVERIFY(w.form()->pushButtonDLFW->isEnabled());
    QVERIFY(w.form()->tab_start->isEnabled());
    QVERIFY(w.form()->tab->isEnabled());
    QVERIFY(!w.firmwareProgressTimer()->isActive());
    if (!flashed)
        QVERIFY(readFile("stdout_download.txt").size() > 0 || hang);
}

// The whole transaction a technician runs: the customer's settings are saved
// before, nothing typed meanwhile reaches the unit, and after the download the
// unit returns and gets its settings back, read back and verified.
void TestFirmwarePage::transactionRestoresTheSettings()
{
    SimulatedUnit unit;
    param_t customer = SimController::defaultParams();
    customer.setRunSpeed(4321);
    customer.bytes[PB_SLEEP_DELAY] = 42;
    customer.bytes[PB_BUZZER] = 0;
    unit.controller.setParams(customer);
    QVERIFY(unit.start(nextLink()));
    BootLoaderSwitch loader(&unit.controller, &unit.server, m_state);
    QVERIFY(loader.start(BootLoaderFaults()));
    setSetting("VCom", "Connection", unit.path());
    // The hold file keeps the wrapper waiting, so the window can be inspected while the download
    // is pending.
    QVERIFY(writeFile(m_hold, QByteArray()));

    // Blanks, quotes and letters outside ASCII in folder and file name.
    const QString folder = QDir::current().filePath(QStringLiteral("fw images/Överst 'a' \"b\""));
    const QString image = folder + QStringLiteral("/it's \"new\" Åäö fw.ubl");
    const QByteArray body = imageBody(5000, 3);
    QVERIFY(writeFile(image, body));

    MainWindow w;
    int chooserCalls = 0;
    prepareWindow(w, image, &chooserCalls);
    DialRecord dial;
    recordDial(w, &dial);
    QVERIFY(waitReady(w));
    QTRY_COMPARE_WITH_TIMEOUT(w.DeviceParams().runSpeed(), 4321, kWaitMs);
    const QString versionBefore = w.FirmwareVersionText();
    const int logBefore = sessionLogTexts().size();

    // An edit still waiting in the paused manager when the procedure starts
    // must never reach the unit: the motor manufacturer 3.
    w.manager()->Pause(true);
    param_t edit = customer;
    edit.bytes[PB_MOTOR_MANUF] = 3;
    emit w.sig_PID_Update({55}, edit);

    ResultBoxSeen seen;
    QString restoreText;
    ModalAnswerer answers;
    clickDownload(w, answers, QMessageBox::Yes);
    // Unpausing after the click would let the edit through if the procedure had not dropped it.
    w.manager()->Pause(false);
    // The answers are used in order: the result box, then the restore question (Yes), then the
    // final Ok.
    answers.then(noteResultBox(&w, &seen));
    answers.then([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        QCOMPARE(box->objectName(), QString("firmwareRestoreBox"));
        restoreText = box->informativeText();
        // A technician reads the list while the unit goes on reporting.
        QTest::qWait(1500);
        box->button(QMessageBox::Yes)->click();
    });
    answers.then([](QWidget* modal) {
        QTest::qWait(1500);
        qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click();
    });

    // While the tool runs: the unit has left its link, every page is locked.
    QTRY_VERIFY_WITH_TIMEOUT(toolRuns() == 1, kWaitMs);
    QCOMPARE(unit.controller.requestCount(ID_STM_PROG), 1);
    QVERIFY(w.DownloadInProgress());
    QCOMPARE(w.form()->label_FWDL_Result->styleSheet(), kYellow);
    QCOMPARE(w.form()->label_DLFW_Status->text(), QString("Downloading...please wait until finished."));
    for (QWidget* page : {w.form()->tab_start, w.form()->tab, w.form()->tab_3})
        QVERIFY(!page->isEnabled());
    QVERIFY(!w.form()->comboBox_UserTab_MotorManufacturer->isEnabled());
    QVERIFY(!w.form()->pushButton_UserTab_Save->isEnabled());
    QVERIFY(!w.form()->pushButton_ProtectedTab_Save->isEnabled());
    QVERIFY2(enabledDownloadControls(w).isEmpty(), qPrintable(enabledDownloadControls(w).join(' ')));
    // At least 12 dial steps show that the dial moves while the tool is held.
    QTRY_VERIFY_WITH_TIMEOUT(dial.values.size() >= 12, kWaitMs);
    // No result box may appear while the tool is still held.
    QCOMPARE(seen.count, 0);

    // The snapshot holds what the unit reported in this connection.
    const QStringList snapshots = snapshotFiles();
    QCOMPARE(snapshots.size(), 1);
    const SnapshotParse snapshot = SnapshotFile::read(snapshots.first());
    QVERIFY2(snapshot.snapshot, qPrintable(snapshot.errorText));
    // The snapshot must match the customer's parameter bytes exactly, not the edit made
    // afterwards.
    QVERIFY(std::memcmp(snapshot.snapshot->params.bytes, customer.bytes, sizeof customer.bytes) == 0);
    QCOMPARE(snapshot.snapshot->firmwareVersion, versionBefore);

    // Releasing the hold lets the wrapper run the real tool, so the procedure can finish.
    QFile::remove(m_hold);
    QVERIFY(waitIdle(w));
    QVERIFY(answers.allAnswered());
    QCOMPARE(seen.lamp, kGreen);
    QCOMPARE(seen.status, QString("Finished successful!"));

    // The tool got a suffixed copy of the image, by argument list, path intact;
    // the unit holds exactly the image; the operator's file is untouched.
    const QStringList args = recordedArgs();
    // The tool received five arguments: the four fixed flags and the image path.
    QCOMPARE(args.size(), 5);
    QCOMPARE(QFileInfo(args[4]).fileName(), QFileInfo(image).fileName());
    // Same file name but a different path: the tool got a copy, and the operator's file is left as
    // it was.
    QVERIFY(QFileInfo(args[4]).absoluteFilePath() != QFileInfo(image).absoluteFilePath());
    // The boot loader holds exactly the body, with no suffix bytes.
    QCOMPARE(held(stateFolder()), body);
    QCOMPARE(readFile(image), body);
    QVERIFY(readFile("stdout_download.txt").contains("Download done."));

    // Back with new firmware, the customer's settings restored and verified.
    QVERIFY(restoreText.contains("Max Run Speed: now"));
    QVERIFY(std::memcmp(unit.controller.params().bytes, customer.bytes, sizeof customer.bytes) == 0);
    for (const SimParamWrite& write : unit.controller.paramWrites())
        QVERIFY2(!(write.identifier == 55 && write.value == 3), "the edit made before the download was sent");
    QVERIFY(w.FirmwareVersionText() != versionBefore);
    const QStringList log = sessionLogTextsSince(logBefore);
    // One edit was queued, so the log reports 1 dropped write.
    QVERIFY(log.contains("1 parameter writes still waiting were dropped: the firmware download starts"));
    QVERIFY(log.contains("Parameter snapshot written to " + snapshots.first()));
    QCOMPARE(log.count(QStringLiteral("Firmware version before the download: %1, after: %2")
                           .arg(versionBefore, w.FirmwareVersionText())), 1);
    QCOMPARE(log.count("Saved settings restored and verified"), 1);
    QVERIFY(inOrder(log, {"Waiting for the unit to return after the firmware download",
                          "The unit is back on its port after the firmware download", "Saved settings restored and verified"}));
    QCOMPARE(w.form()->label_FWDL_Result->styleSheet(), kGreen);
    QCOMPARE(w.form()->label_DLFW_Status->text(), QString("Finished successful! Settings restored."));
    QVERIFY(w.IsConnected());
    QVERIFY(w.form()->tab_start->isEnabled());
    QVERIFY(!dial.everHiddenWhileStepping);
    QVERIFY(stepsCyclically(dial.values));
    QVERIFY(w.form()->dial_FWDL_Progress->isHidden());
    QCOMPARE(chooserCalls, 1);
}

void TestFirmwarePage::secondDownloadAfterTheUnitReturned()
{
    SimulatedUnit unit;
    QVERIFY(unit.start(nextLink()));
    BootLoaderSwitch loader(&unit.controller, &unit.server, m_state);
    QVERIFY(loader.start(BootLoaderFaults()));
    setSetting("VCom", "Connection", unit.path());
    const QString image = QDir::current().filePath(QStringLiteral("fw.ubl"));
    QVERIFY(writeFile(image, imageBody(6000, 4)));
    const int buildBefore = unit.controller.unit().version[3];

    MainWindow w;
    int chooserCalls = 0;
    prepareWindow(w, image, &chooserCalls);
    DialRecord dial;
    recordDial(w, &dial);
    QVERIFY(waitReady(w));

    ModalAnswerer answers;
    ResultBoxSeen seen;
    clickDownload(w, answers, QMessageBox::Yes);
    answers.then(noteResultBox(&w, &seen));
    QVERIFY(waitIdle(w));
    // The tool's output names the image size: 6000 bytes for the first run.
    QVERIFY(readFile("stdout_download.txt").contains("6000 bytes"));
    QVERIFY(w.IsConnected());
    QTRY_VERIFY_WITH_TIMEOUT(w.DeviceParams().kind() == SimController::KIND_IMAGE, kWaitMs);

    // The second works like the first: a new worker, the dial again, and the
    // files hold exactly the second run.
    QVERIFY(writeFile(image, imageBody(2000, 5)));
    const int dialStepsBefore = dial.values.size();
    QVERIFY(writeFile(m_hold, QByteArray()));
    clickDownload(w, answers, QMessageBox::Yes);
    answers.then(noteResultBox(&w, &seen));
    QTRY_VERIFY_WITH_TIMEOUT(toolRuns() == 2, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(unit.controller.requestCount(ID_STM_PROG), 2, kWaitMs);
    QVERIFY(w.firmwareProgressTimer()->isActive());
    // The dial must move again after the first run, counted from the number of values recorded so
    // far.
    QTRY_VERIFY_WITH_TIMEOUT(dial.values.size() >= dialStepsBefore + 12, kWaitMs);
    QFile::remove(m_hold);
    QVERIFY(waitIdle(w));
    // The same record saw both result boxes.
    QCOMPARE(seen.count, 2);
    QCOMPARE(seen.lamp, kGreen);
    const QByteArray out = readFile("stdout_download.txt");
    QVERIFY(out.contains("2000 bytes") && !out.contains("6000 bytes"));
    // Two successful flashes raise element 3 of the version by two.
    QCOMPARE(unit.controller.unit().version[3], buildBefore + 2);
    QVERIFY(!dial.everHiddenWhileStepping);
    QVERIFY(stepsCyclically(dial.values));
    QCOMPARE(chooserCalls, 2);
    // Each download writes its own snapshot.
    QCOMPARE(snapshotFiles().size(), 2);
    QVERIFY(w.IsConnected());
}

void TestFirmwarePage::cancelledFileDialogSendsNothing()
{
    SimulatedUnit unit;
    QVERIFY(unit.start());
    setSetting("VCom", "Connection", unit.path());

    MainWindow w;
    int chooserCalls = 0;
    // The chooser returns an empty path, which acts as a cancelled file dialog.
    prepareWindow(w, QString(), &chooserCalls);
    QVERIFY(waitReady(w));

    ModalAnswerer answers;
    clickDownload(w, answers, QMessageBox::Yes);
    QTRY_COMPARE_WITH_TIMEOUT(chooserCalls, 1, kWaitMs);
    QVERIFY(waitIdle(w));

    // Polling resumes at once, the pages unlock and the unit stays where it was.
    QVERIFY(!w.manager()->IsPaused());
    QVERIFY(!w.moveHoldActive());
    const int polls = unit.controller.requestCount(ID_STATUS);
    QTRY_VERIFY_WITH_TIMEOUT(unit.controller.requestCount(ID_STATUS) >= polls + 3, kWaitMs);
    QCOMPARE(unit.controller.requestCount(ID_STM_PROG), 0);
    QVERIFY(!w.FirmwareWorker());
    QCOMPARE(toolRuns(), 0);
    QCOMPARE(w.form()->label_FWDL_Result->styleSheet(), kGrey);
    QCOMPARE(w.form()->label_DLFW_Status->text(), QString());
    QVERIFY(w.form()->dial_FWDL_Progress->isHidden());
    QVERIFY(w.form()->pushButtonDLFW->isEnabled());
    QVERIFY(w.form()->tab_start->isEnabled());
    QVERIFY(w.IsConnected());
    QVERIFY(snapshotFiles().isEmpty());
}

void TestFirmwarePage::failedSuffixStageSendsNothing_data()
{
    QTest::addColumn<QByteArray>("imageBytes");
    QTest::addColumn<bool>("failingSuffixTool");
    QTest::addColumn<QString>("expected");  // part of the status text

    // XOR with 0x5a changes the last CRC byte, so the stored CRC no longer matches the image.
    QByteArray damaged = withSuffix(imageBody(2500, 5), QUORVEL_DFU_VENDOR, QUORVEL_DFU_PRODUCT);
    damaged[damaged.size() - 1] = char(damaged.at(damaged.size() - 1) ^ 0x5a);
    QTest::newRow("damaged suffix") << damaged << false << "is damaged: its CRC does not match the image";
    // A valid suffix for vendor 0483 and product df11; the status is expected to name that pair.
    QTest::newRow("suffix of another device") << withSuffix(imageBody(2500, 6), 0x0483, 0xdf11) << false
                                              << "is made for another device (0483:df11)";
    QTest::newRow("dfu-suffix fails") << imageBody(2500, 7) << true << "The DFU suffix could not be added";
    QTest::newRow("image missing") << QByteArray() << false << "cannot be read";
}

void TestFirmwarePage::failedSuffixStageSendsNothing()
{
    QFETCH(QByteArray, imageBytes);
    QFETCH(bool, failingSuffixTool);
    QFETCH(QString, expected);

    SimulatedUnit unit;
    QVERIFY(unit.start());
    setSetting("VCom", "Connection", unit.path());
    const QString image = QDir::current().filePath(QStringLiteral("stage test.ubl"));
    // Removes the file an earlier data row wrote under the same name.
    QFile::remove(image);
    if (!imageBytes.isEmpty())
        QVERIFY(writeFile(image, imageBytes));
    if (failingSuffixTool) {
        // A tool that cannot even write: only a stand-in fails like that.
        const QString tool = m_bin + QStringLiteral("/dfu-suffix");
        QVERIFY(writeExecutable(tool, "#!/bin/sh\necho 'dfu-suffix: cannot open file' >&2\nexit 70\n"));
    }

    MainWindow w;
    int chooserCalls = 0;
    prepareWindow(w, image, &chooserCalls);
    QVERIFY(waitReady(w));

    ModalAnswerer answers;
    clickDownload(w, answers, QMessageBox::Yes);
    // The red lamp is the first sign that preparation failed; the wait then lets the procedure
    // settle.
    QTRY_COMPARE_WITH_TIMEOUT(w.form()->label_FWDL_Result->styleSheet(), kRed, kWaitMs);
    QVERIFY(waitIdle(w));

    const QString status = w.form()->label_DLFW_Status->text();
    QVERIFY2(status.contains(expected), qPrintable(status));
    // The status names the image file, except when the tool failed.
    QVERIFY2(status.contains("stage test.ubl") || failingSuffixTool, qPrintable(status));
    QVERIFY(sessionLogTexts().contains("Firmware image not prepared: " + status));

    // Nothing reached the unit, no worker, the link keeps polling.
    QVERIFY(!w.manager()->IsPaused());
    const int polls = unit.controller.requestCount(ID_STATUS);
    QTRY_VERIFY_WITH_TIMEOUT(unit.controller.requestCount(ID_STATUS) >= polls + 3, kWaitMs);
    QCOMPARE(unit.controller.requestCount(ID_STM_PROG), 0);
    QVERIFY(!w.FirmwareWorker());
    QCOMPARE(toolRuns(), 0);
    QVERIFY(w.IsConnected());
    QVERIFY(w.form()->pushButtonDLFW->isEnabled());
    QVERIFY(w.form()->tab_start->isEnabled());
    QVERIFY(w.form()->dial_FWDL_Progress->isHidden());
    QVERIFY(answers.allAnswered());
    if (!imageBytes.isEmpty())
        QCOMPARE(readFile(image), imageBytes);
}

// An image from an earlier connection is not the unit's settings now: with
// the link down the procedure asks before going on without a backup.
void TestFirmwarePage::staleImageIsNoBackup()
{
    SimulatedUnit unit;
    QVERIFY(unit.start(nextLink()));
    setSetting("VCom", "Connection", unit.path());
    const QString image = QDir::current().filePath(QStringLiteral("fw.ubl"));
    QVERIFY(writeFile(image, imageBody(3000, 9)));

    MainWindow w;
    int chooserCalls = 0;
    prepareWindow(w, image, &chooserCalls);
    QVERIFY(waitReady(w));
    // Dropping the link leaves the parameters from the earlier connection on show, as the next
    // check confirms.
    unit.server.hangUp(-1);
    QVERIFY(waitDisconnected(w));
    QCOMPARE(int(w.DeviceParams().kind()), int(SimController::KIND_IMAGE));

    QString asked;
    ModalAnswerer answers;
    // The first answer confirms the download. The second, No, declines going on without a backup.
    answers.then(pressButton(QMessageBox::Yes));
    answers.then([&](QWidget* modal) {
        asked = modal->objectName();
        qobject_cast<QMessageBox*>(modal)->button(QMessageBox::No)->click();
    });
    w.form()->pushButtonDLFW->click();
    QVERIFY(waitIdle(w));
    QTRY_VERIFY_WITH_TIMEOUT(answers.allAnswered(), kWaitMs);
    QCOMPARE(asked, QString("firmwareNoBackupBox"));
    QVERIFY(snapshotFiles().isEmpty());
    // Declining happens before the file chooser, so it is never called.
    QCOMPARE(chooserCalls, 0);
    QCOMPARE(toolRuns(), 0);
    QVERIFY(w.form()->tab_start->isEnabled());
    QVERIFY(sessionLogTexts().contains("Firmware download not started: no backup of the unit's settings"));
}

// A unit left in its boot loader (an earlier download failed) has no port;
// the download still reaches it, and the procedure connects when it returns.
void TestFirmwarePage::unitAlreadyInItsBootLoader()
{
    const QString portLink = nextLink();
    SimulatedUnit unit;
    QVERIFY(unit.start(portLink));
    BootLoaderSwitch loader(&unit.controller, &unit.server, m_state);
    QVERIFY(loader.start(BootLoaderFaults()));
    // The unit enters its boot loader on its own before any window exists.
    {
        // A command frame with no payload beyond its header, fed straight into the controller,
        // sends the unit into its boot loader.
        MsgD_t boot = makeMsgD(ID_STM_PROG);
        boot.length = FRAME_HEADER_SIZE;
        uint8_t counter = 0;
        const QByteArray frame = encodeFrame(boot, counter);
        unit.controller.feed(reinterpret_cast<const uint8_t*>(frame.constData()), size_t(frame.size()), 0);
    }
    // The test waits until the boot loader reports itself present, so the window starts with no
    // port to open.
    QTRY_VERIFY_WITH_TIMEOUT(stateFolder().presentSince().has_value(), kWaitMs);
    setSetting("VCom", "Connection", portLink);
    const QString image = QDir::current().filePath(QStringLiteral("fw.ubl"));
    const QByteArray body = imageBody(3000, 8);
    QVERIFY(writeFile(image, body));

    MainWindow w;
    int chooserCalls = 0;
    prepareWindow(w, image, &chooserCalls);
    // The window's failed first connection shows the port is gone before the download starts.
    QTRY_VERIFY_WITH_TIMEOUT(sessionLogTexts().contains("procConnect failed"), kWaitMs);
    const int logBefore = sessionLogTexts().size();

    ResultBoxSeen seen;
    ModalAnswerer answers;
    answers.then(pressButton(QMessageBox::Yes));
    answers.then(pressButton(QMessageBox::Yes));  // go on without a backup
    answers.then(noteResultBox(&w, &seen));
    w.form()->pushButtonDLFW->click();
    QVERIFY(waitIdle(w));
    QVERIFY(answers.allAnswered());

    QCOMPARE(seen.lamp, kGreen);
    QCOMPARE(held(stateFolder()), body);
    QVERIFY(w.IsConnected());
    QCOMPARE(w.form()->label_DLFW_Status->text(), QString("Finished successful!"));
    // The only boot loader command is the one fed above. Because there is no link, the window
    // sends none.
    QCOMPARE(unit.controller.requestCount(ID_STM_PROG), 1);  // the test's own, none from the window
    const QStringList log = sessionLogTextsSince(logBefore);
    QVERIFY(log.contains("No live link: boot loader command not sent"));
    QVERIFY(log.contains("Firmware download started without a backup of the unit's settings"));
    QVERIFY(snapshotFiles().isEmpty());
}

// A download that failed leaves the unit in its boot loader with factory
// settings to come; the retry, with no link to read from, still restores the
// settings saved before the first attempt.
void TestFirmwarePage::retryAfterAFailedDownloadRestores()
{
    SimulatedUnit unit;
    param_t customer = SimController::defaultParams();
    customer.setRunSpeed(2345);
    customer.bytes[PB_SHUTDOWN_DELAY] = 7;
    unit.controller.setParams(customer);
    QVERIFY(unit.start(nextLink()));
    BootLoaderSwitch loader(&unit.controller, &unit.server, m_state);
    // The write error on block 2 makes the first attempt fail and leaves the unit in its boot
    // loader.
    QVERIFY(loader.start(BootLoaderFaults::fromText("write-error-block=2")));
    setSetting("VCom", "Connection", unit.path());
    const QString image = QDir::current().filePath(QStringLiteral("fw.ubl"));
    QVERIFY(writeFile(image, imageBody(4000, 11)));

    MainWindow w;
    int chooserCalls = 0;
    prepareWindow(w, image, &chooserCalls);
    QVERIFY(waitReady(w));

    ResultBoxSeen seen;
    ModalAnswerer answers;
    clickDownload(w, answers, QMessageBox::Yes);
    answers.then(noteResultBox(&w, &seen));
    QVERIFY(waitIdle(w));
    QCOMPARE(seen.lamp, kRed);
    QVERIFY(stateFolder().presentSince().has_value());
    QVERIFY(!w.IsConnected());

    // Clearing the faults lets the retry's download succeed.
    QVERIFY(stateFolder().writeFaults(BootLoaderFaults()));
    const int logBefore = sessionLogTexts().size();
    // The answers are used in order: confirm the retry, the result box, restore the saved
    // settings, then Ok.
    answers.then(pressButton(QMessageBox::Yes));
    answers.then(noteResultBox(&w, &seen));
    answers.then(pressButton(QMessageBox::Yes));  // restore
    answers.then(pressButton(QMessageBox::Ok));
    w.form()->pushButtonDLFW->click();
    QVERIFY(waitIdle(w));
    QVERIFY(answers.allAnswered());
    QCOMPARE(seen.count, 2);
    QCOMPARE(seen.lamp, kGreen);
    QVERIFY(std::memcmp(unit.controller.params().bytes, customer.bytes, sizeof customer.bytes) == 0);
    const QStringList log = sessionLogTextsSince(logBefore);
    QVERIFY(inOrder(log, {"No live link: boot loader command not sent", "Saved settings restored and verified"}));
    // The retry writes no snapshot of its own; the settings come from the one saved before the
    // first attempt.
    QCOMPARE(snapshotFiles().size(), 1);
    QCOMPARE(w.form()->label_DLFW_Status->text(), QString("Finished successful! Settings restored."));
}

void TestFirmwarePage::closingDuringTheDownload_data()
{
    QTest::addColumn<bool>("closeAnyway");
    QTest::newRow("waits by default") << false;
    QTest::newRow("close anyway") << true;
}

// Closing the window while dfu-util writes asks first; by default the window
// waits for the tool and closes when it has ended.
void TestFirmwarePage::closingDuringTheDownload()
{
    QFETCH(bool, closeAnyway);
    SimulatedUnit unit;
    QVERIFY(unit.start(nextLink()));
    BootLoaderSwitch loader(&unit.controller, &unit.server, m_state);
    QVERIFY(loader.start(BootLoaderFaults()));
    setSetting("VCom", "Connection", unit.path());
    // The hold file keeps the tool running, so the window is closed in the middle of the download.
    QVERIFY(writeFile(m_hold, QByteArray()));
    const QString image = QDir::current().filePath(QStringLiteral("fw.ubl"));
    QVERIFY(writeFile(image, imageBody(3000, 10)));

    MainWindow w;
    int chooserCalls = 0;
    prepareWindow(w, image, &chooserCalls);
    QVERIFY(waitReady(w));
    ModalAnswerer answers;
    clickDownload(w, answers, QMessageBox::Yes);
    QTRY_VERIFY_WITH_TIMEOUT(toolRuns() == 1, kWaitMs);

    QString asked;
    QString defaultText;
    answers.then([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        asked = modal->objectName();
        defaultText = box->defaultButton()->text();
        if (closeAnyway)
            box->buttons().at(1)->click();
        else
            box->defaultButton()->click();
    });
    const int logBefore = sessionLogTexts().size();
    w.close();
    QTRY_VERIFY_WITH_TIMEOUT(answers.allAnswered(), kWaitMs);
    QCOMPARE(asked, QString("firmwareCloseBox"));
    QCOMPARE(defaultText, QString("Wait for the download"));
    if (closeAnyway) {
        QVERIFY(!w.isVisible());
        QVERIFY(sessionLogTextsSince(logBefore).contains(
            "Window closed during the firmware download; dfu-util was stopped"));
        return;
    }
    QVERIFY(w.isVisible());
    QVERIFY(w.DownloadInProgress());
    QFile::remove(m_hold);
    // Releasing the hold lets the download finish; the window then closes on its own.
    QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 120000);
    QVERIFY(stateFolder().flashed().has_value());
    // The window closes only after the tool has exited, so the close notice is logged first.
    QVERIFY(inOrder(sessionLogTextsSince(logBefore),
                    {"The window closes when the firmware download has ended", "dfu-util exited with code 0"}));
}

QTEST_MAIN(TestFirmwarePage)
#include "test_firmware_page.moc"
