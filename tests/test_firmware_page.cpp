// The firmware download page of the window, against the simulated controller
// on a real pseudo-terminal. dfu-util is a stand-in script the test writes
// into a scratch bin folder put first on PATH (it records its arguments and
// the image it was given); dfu-suffix is the system's own tool.

#include "app/mainwindow.h"
#include "console/snapshotfile.h"
#include "firmware/dfusuffix.h"
#include "firmware/fwdlthread.h"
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

const QString kGrey = QStringLiteral("image: url(:/main/grey.png);");
const QString kYellow = QStringLiteral("image: url(:/main/yellow.png);");
const QString kGreen = QStringLiteral("image: url(:/main/green.png);");
const QString kRed = QStringLiteral("image: url(:/main/red.png);");
const QString kLinkRed = QStringLiteral("background-color: rgb(255, 0, 0);");

const int kWaitMs = 20000;

// Firmware-like bytes without a DFU suffix.
QByteArray imageBody(int size, uint8_t seed)
{
    QByteArray body(size, '\0');
    uint32_t x = 0x9e3779b9u ^ seed;
    for (int i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        body[i] = char(x >> 24);
    }
    return body;
}

QByteArray withSuffix(const QByteArray& body, uint16_t vendor, uint16_t product)
{
    QByteArray image = body;
    const uint8_t fields[12] = {0xff, 0xff, uint8_t(product), uint8_t(product >> 8), uint8_t(vendor),
                                uint8_t(vendor >> 8), 0x00, 0x01, 'U', 'F', 'D', 16};
    image.append(reinterpret_cast<const char*>(fields), sizeof fields);
    const uint32_t crc = dfuCrc32(image, image.size());
    for (int i = 0; i < 4; ++i)
        image.append(char(crc >> (8 * i)));
    return image;
}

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
        if (!button || button->isEnabled())
            enabled << name;
    }
    return enabled;
}

// The window as it stood while the result box was shown.
struct ResultBoxSeen {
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
    return [w, seen](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ++seen->count;
        seen->objectName = modal->objectName();
        seen->text = box ? box->text() : QString();
        seen->lamp = w->form()->label_FWDL_Result->styleSheet();
        seen->status = w->form()->label_DLFW_Status->text();
        seen->dialHidden = w->form()->dial_FWDL_Progress->isHidden();
        seen->enabledControls = enabledDownloadControls(*w);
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
    while (w.DeviceParams().kind() != SimController::KIND_IMAGE) {
        if (timer.elapsed() > kWaitMs)
            return false;
        QTest::qWait(20);
    }
    return true;
}

bool stepsCyclically(const QList<int>& values)
{
    for (int i = 1; i < values.size(); ++i)
        if (values[i] != (values[i - 1] + 1) % 10)
            return false;
    return true;
}

QStringList snapshotFiles()
{
    return QDir::current().entryList({QStringLiteral("param_snapshot_*.json")}, QDir::Files, QDir::Name);
}

}  // namespace

class TestFirmwarePage : public QObject {
    Q_OBJECT

    QString m_bin;
    QString m_argvFile;
    QString m_runsFile;
    QString m_seenImage;
    QString m_release;
    QString m_outFile;
    QString m_errFile;

    // Writes the stand-in dfu-util: it counts its runs, records its arguments
    // (NUL-separated) and the image at its last argument, waits for the
    // release file when `hold` is set, prints the given bytes on stdout and
    // stderr and ends with `tail` ("exit N", "exec ...").
    void standInDfuUtil(const QByteArray& out, const QByteArray& err, const QByteArray& tail, bool hold = false)
    {
        QVERIFY(writeFile(m_outFile, out));
        QVERIFY(writeFile(m_errFile, err));
        QFile::remove(m_argvFile);
        QFile::remove(m_seenImage);
        if (hold)
            QFile::remove(m_release);
        else
            QVERIFY(writeFile(m_release, QByteArray()));
        const QByteArray script = "#!/bin/sh\n"
                                  "echo run >> " + shellQuote(m_runsFile) + "\n"
                                  "printf '%s\\0' \"$@\" > " + shellQuote(m_argvFile) + "\n"
                                  "for last; do :; done\n"
                                  "cat \"$last\" > " + shellQuote(m_seenImage) + " 2>/dev/null\n"
                                  "while [ ! -e " + shellQuote(m_release) + " ]; do sleep 0.05; done\n"
                                  "cat " + shellQuote(m_outFile) + "\n"
                                  "cat " + shellQuote(m_errFile) + " >&2\n" + tail + "\n";
        const QString tool = m_bin + QStringLiteral("/dfu-util");
        QVERIFY(writeExecutable(tool, script));
    }

    int toolRuns() const { return readFile(m_runsFile).count("run\n"); }

    QStringList recordedArgs() const
    {
        return recordedArguments(m_argvFile);
    }

    // A window connected to the unit, its image chooser answering `image`.
    static void prepareWindow(MainWindow& w, const QString& image, int* chooserCalls, int limitMs = 120000)
    {
        w.SetFirmwareTimings(20, 0, limitMs);
        w.SetFirmwareFileChooser([image, chooserCalls](QWidget*) {
            ++*chooserCalls;
            return image;
        });
        w.show();
    }

    // Clicks the download button and answers the confirmation with Yes or No.
    static void clickDownload(MainWindow& w, ModalAnswerer& answers, QMessageBox::StandardButton answer)
    {
        answers.then(pressButton(answer));
        w.form()->pushButtonDLFW->click();
    }

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(resources);
        m_bin = QDir::current().filePath(QStringLiteral("stand-in bin"));
        m_argvFile = QDir::current().filePath(QStringLiteral("argv.bin"));
        m_runsFile = QDir::current().filePath(QStringLiteral("runs.txt"));
        m_seenImage = QDir::current().filePath(QStringLiteral("image-seen.bin"));
        m_release = QDir::current().filePath(QStringLiteral("release"));
        m_outFile = m_bin + QStringLiteral("/out.bin");
        m_errFile = m_bin + QStringLiteral("/err.bin");
        QDir().mkpath(m_bin);
        // Set once, before any thread runs: the tools are found through it.
        qputenv("PATH", QFile::encodeName(m_bin) + ':' + qgetenv("PATH"));
    }

    void init()
    {
        QFile::remove(m_runsFile);
        QFile::remove(m_bin + QStringLiteral("/dfu-suffix"));
        for (const QString& name : snapshotFiles())
            QFile::remove(name);
    }

    void confirmationNoStartsNothing();
    void verdictFromToolExit_data();
    void verdictFromToolExit();
    void downloadOverLiveLink();
    void secondDownloadAfterReconnect();
    void cancelledFileDialogSendsNothing();
    void failedSuffixStageSendsNothing_data();
    void failedSuffixStageSendsNothing();
    void noLiveLinkDownloadStillRuns();
};

void TestFirmwarePage::confirmationNoStartsNothing()
{
    SimulatedUnit unit;
    QVERIFY(unit.start());
    setSetting("VCom", "Connection", unit.path());
    const QString image = QDir::current().filePath(QStringLiteral("fw.ubl"));
    QVERIFY(writeFile(image, imageBody(2048, 1)));
    standInDfuUtil(kDfuUtilPreamble, QByteArray(), "exit 0");

    MainWindow w;
    int chooserCalls = 0;
    prepareWindow(w, image, &chooserCalls);
    QVERIFY(waitReady(w));

    QString title, text, informative;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon = QMessageBox::Warning;
    ModalAnswerer answers;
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

    // Nothing is pending, nothing paused: polling goes on.
    QVERIFY(!w.firmwareStartTimer()->isActive());
    QVERIFY(!w.moveHoldActive());
    QVERIFY(!w.manager()->IsPaused());
    const int polls = unit.controller.requestCount(ID_STATUS);
    QTRY_VERIFY_WITH_TIMEOUT(unit.controller.requestCount(ID_STATUS) >= polls + 3, kWaitMs);
    QCOMPARE(chooserCalls, 0);
    QCOMPARE(unit.controller.requestCount(ID_STM_PROG), 0);
    QVERIFY(!w.FirmwareWorker());
    QCOMPARE(toolRuns(), 0);
    QCOMPARE(w.form()->label_FWDL_Result->styleSheet(), kGrey);
    QVERIFY(w.form()->dial_FWDL_Progress->isHidden());
    QVERIFY(w.IsConnected());
}

void TestFirmwarePage::verdictFromToolExit_data()
{
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("analogMotor");  // the pages keep Apply off for it
    QTest::newRow("success text, exit 0") << kDfuUtilPreamble + "Download done.\n" << QByteArray("exit 0") << 120000 << true
                                          << false;
    // dfu-util 0.11 prints the old success text before it sends any data.
    QTest::newRow("success text, exit 74") << kDfuUtilPreamble << QByteArray("exit 74") << 120000 << false << false;
    QTest::newRow("silent, exit 1") << QByteArray() << QByteArray("exit 1") << 120000 << false << true;
    QTest::newRow("hangs past the limit") << kDfuUtilPreamble << QByteArray("exec sleep 600") << 1500 << false << false;
    QTest::newRow("real dfu-util, no device") << QByteArray() << QByteArray("exec /usr/bin/dfu-util \"$@\"") << 120000
                                              << false << true;
}

void TestFirmwarePage::verdictFromToolExit()
{
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, tail);
    QFETCH(int, limitMs);
    QFETCH(bool, ok);
    QFETCH(bool, analogMotor);

    SimulatedUnit unit;
    if (analogMotor) {
        param_t p = SimController::defaultParams();
        p.bytes[PB_MOTOR_TYPE] = 2;
        p.bytes[PB_RUNNING_MOTOR] = 2;
        p.bytes[PB_MOTOR_MANUF] = 2;
        unit.controller.setParams(p);
    }
    QVERIFY(unit.start());
    setSetting("VCom", "Connection", unit.path());
    const QString image = QDir::current().filePath(QStringLiteral("fw.ubl"));
    QVERIFY(writeFile(image, imageBody(4096, 2)));
    const QByteArray err = "dfu-util: Error during download get_status\n";
    standInDfuUtil(out, err, tail);

    MainWindow w;
    int chooserCalls = 0;
    prepareWindow(w, image, &chooserCalls, limitMs);
    QVERIFY(waitReady(w));
    const QStringList enabledBefore = enabledDownloadControls(w);
    QCOMPARE(enabledBefore.contains("pushButton_UserTab_Apply"), !analogMotor);

    ResultBoxSeen seen;
    ModalAnswerer answers;
    clickDownload(w, answers, QMessageBox::Yes);
    answers.then(noteResultBox(&w, &seen));
    QTRY_VERIFY_WITH_TIMEOUT(seen.count == 1, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!w.DownloadInProgress(), kWaitMs);

    // The verdict is on show before the box asks for the power cycle.
    QCOMPARE(seen.objectName, QString("firmwareResultBox"));
    QCOMPARE(seen.text, QString("Please restart device by disconnecting the USB cable and recycling the power!"));
    QCOMPARE(seen.lamp, ok ? kGreen : kRed);
    QCOMPARE(seen.status, ok ? QString("Finished successful!") : QString("Download failed!"));
    QVERIFY(seen.dialHidden);
    QVERIFY2(seen.enabledControls.isEmpty(), qPrintable(seen.enabledControls.join(' ')));

    QCOMPARE(w.form()->label_FWDL_Result->styleSheet(), ok ? kGreen : kRed);
    QCOMPARE(toolRuns(), 1);
    QCOMPARE(chooserCalls, 1);
    if (!tail.startsWith("exec")) {
        QCOMPARE(readFile("stdout_download.txt"), out);
        QCOMPARE(readFile("stderr_download.txt"), err);
    }
    // The download button comes back once the box is closed, the page buttons
    // as the page rules had them; Start and Sample stay off without a link.
    const QStringList enabledAfter = enabledDownloadControls(w);
    for (const QString& name : downloadControlNames().mid(1, 4))
        QCOMPARE(enabledAfter.contains(name), enabledBefore.contains(name));
    QVERIFY(enabledAfter.contains("pushButtonDLFW"));
    QVERIFY(!enabledAfter.contains("pushButton_Start"));
    QVERIFY(!enabledAfter.contains("pushButton_Sample"));
    QVERIFY(!w.firmwareProgressTimer()->isActive());
    QCOMPARE(seen.count, 1);
}

void TestFirmwarePage::downloadOverLiveLink()
{
    SimulatedUnit unit;
    param_t reported = SimController::defaultParams();
    reported.setRunSpeed(4321);
    unit.controller.setParams(reported);
    QVERIFY(unit.start());
    setSetting("VCom", "Connection", unit.path());

    // Blanks, quotes and letters outside ASCII in folder and file name.
    const QString folder = QDir::current().filePath(QStringLiteral("fw images/Överst 'a' \"b\""));
    const QString image = folder + QStringLiteral("/it's \"new\" Åäö fw.ubl");
    const QByteArray body = imageBody(5000, 3);
    QVERIFY(writeFile(image, body));
    const QByteArray out = kDfuUtilPreamble + "Download done.\nResetting USB to switch back to runtime mode\n";
    const QByteArray err = QByteArray("warning: \0\xff odd bytes\r\n", 24);
    standInDfuUtil(out, err, "exit 0", true);

    MainWindow w;
    int chooserCalls = 0;
    prepareWindow(w, image, &chooserCalls);
    DialRecord dial;
    recordDial(w, &dial);
    int bootloaderTicks = 0;
    connect(&w, &MainWindow::sig_Bootloadermode, &w, [&] { ++bootloaderTicks; });
    QVERIFY(waitConnected(w));
    QTRY_COMPARE_WITH_TIMEOUT(w.DeviceParams().runSpeed(), 4321, kWaitMs);

    // The unit's settings change under the window: the snapshot holds the latest.
    reported.setRunSpeed(5555);
    reported.bytes[PB_SLEEP_DELAY] = 42;
    unit.controller.setParams(reported);
    QTRY_COMPARE_WITH_TIMEOUT(w.DeviceParams().runSpeed(), 5555, kWaitMs);
    const int logBefore = sessionLogTexts().size();

    ResultBoxSeen seen;
    ModalAnswerer answers;
    clickDownload(w, answers, QMessageBox::Yes);
    answers.then(noteResultBox(&w, &seen));
    QTRY_VERIFY_WITH_TIMEOUT(toolRuns() == 1, kWaitMs);

    // While the tool runs.
    QTRY_COMPARE_WITH_TIMEOUT(unit.controller.requestCount(ID_STM_PROG), 1, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(w.manager()->IsPaused(), kWaitMs);
    QVERIFY(w.DownloadInProgress());
    QVERIFY(w.FirmwareWorker());
    QCOMPARE(w.form()->label_FWDL_Result->styleSheet(), kYellow);
    QCOMPARE(w.form()->label_DLFW_Status->text(), QString("Downloading...please wait until finished."));
    QVERIFY(!w.form()->dial_FWDL_Progress->isHidden());
    QVERIFY2(enabledDownloadControls(w).isEmpty(), qPrintable(enabledDownloadControls(w).join(' ')));
    QCOMPARE(seen.count, 0);

    // The tool got the image by argument list, path intact, with a suffix added
    // to a copy; the operator's file is untouched.
    const QStringList args = recordedArgs();
    QCOMPARE(args.size(), 5);
    QCOMPARE(args.mid(0, 4), QStringList({"-R", "-d", "3f41:6a2c", "-D"}));
    QCOMPARE(QFileInfo(args[4]).fileName(), QFileInfo(image).fileName());
    QVERIFY(QFileInfo(args[4]).absoluteFilePath() != QFileInfo(image).absoluteFilePath());
    const QByteArray handedOn = readFile(m_seenImage);
    QCOMPARE(handedOn.size(), body.size() + DFU_SUFFIX_SIZE);
    QVERIFY(handedOn.startsWith(body));
    const DfuSuffixReading suffix = readDfuSuffix(handedOn);
    QCOMPARE(int(suffix.state), int(DfuSuffixState::Valid));
    QCOMPARE(suffix.suffix.idVendor, QUORVEL_DFU_VENDOR);
    QCOMPARE(suffix.suffix.idProduct, QUORVEL_DFU_PRODUCT);
    QCOMPARE(readFile(image), body);

    // The snapshot holds the last image the unit reported, and the log names it.
    const QStringList snapshots = snapshotFiles();
    QCOMPARE(snapshots.size(), 1);
    const SnapshotParse snapshot = SnapshotFile::read(snapshots.first());
    QVERIFY2(snapshot.snapshot, qPrintable(snapshot.errorText));
    QVERIFY(std::memcmp(snapshot.snapshot->params.bytes, reported.bytes, sizeof reported.bytes) == 0);
    QCOMPARE(snapshot.snapshot->firmwareVersion, w.FirmwareVersionText());
    QVERIFY(sessionLogTextsSince(logBefore).contains("Parameter snapshot written to " + snapshots.first()));

    // The dial turns; the watchdog ticks tell the worker the unit has left,
    // and the paused manager sends nothing after the boot-loader command.
    const int requestsAfterBootCommand = unit.controller.totalRequests();
    QTRY_VERIFY_WITH_TIMEOUT(dial.values.size() >= 25, kWaitMs);
    const int ticks = bootloaderTicks;
    QTRY_VERIFY_WITH_TIMEOUT(bootloaderTicks >= ticks + 2, kWaitMs);
    QCOMPARE(unit.controller.totalRequests(), requestsAfterBootCommand);
    QCOMPARE(seen.count, 0);

    QVERIFY(writeFile(m_release, QByteArray()));
    QTRY_VERIFY_WITH_TIMEOUT(seen.count == 1, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!w.DownloadInProgress(), kWaitMs);
    QCOMPARE(seen.lamp, kGreen);
    QCOMPARE(seen.status, QString("Finished successful!"));
    QVERIFY(seen.dialHidden);
    QVERIFY2(seen.enabledControls.isEmpty(), qPrintable(seen.enabledControls.join(' ')));

    // The dial stepped 0..9 round and round while shown, and is hidden now.
    QVERIFY(!dial.everHiddenWhileStepping);
    QVERIFY(stepsCyclically(dial.values));
    for (int v = 0; v <= 9; ++v)
        QVERIFY(dial.values.contains(v));
    QVERIFY(w.form()->dial_FWDL_Progress->isHidden());
    QVERIFY(!w.firmwareProgressTimer()->isActive());

    QCOMPARE(readFile("stdout_download.txt"), out);
    QCOMPARE(readFile("stderr_download.txt"), err);

    // The unit reboots: the link is shown down and can be connected again.
    QVERIFY(!w.IsConnected());
    QCOMPARE(w.form()->graphicsViewConnection->styleSheet(), kLinkRed);
    QCOMPARE(w.form()->pushButtonConnect->text(), QString("Connect"));
    QVERIFY(!w.form()->pushButtonConnect->isHidden());
    QVERIFY(w.form()->pushButtonDLFW->isEnabled());
    QCOMPARE(w.form()->label_FWDL_Result->styleSheet(), kGreen);
    QCOMPARE(seen.count, 1);
    QCOMPARE(chooserCalls, 1);
}

void TestFirmwarePage::secondDownloadAfterReconnect()
{
    SimulatedUnit unit;
    QVERIFY(unit.start());
    setSetting("VCom", "Connection", unit.path());
    const QString image = QDir::current().filePath(QStringLiteral("fw.ubl"));
    QVERIFY(writeFile(image, imageBody(3000, 4)));

    MainWindow w;
    int chooserCalls = 0;
    prepareWindow(w, image, &chooserCalls);
    DialRecord dial;
    recordDial(w, &dial);
    QVERIFY(waitReady(w));

    ResultBoxSeen seen;
    ModalAnswerer answers;
    // A long first run ...
    const QByteArray firstOut = kDfuUtilPreamble + QByteArray(6000, 'x') + "\n";
    const QByteArray firstErr = QByteArray(3000, 'e') + "\n";
    standInDfuUtil(firstOut, firstErr, "exit 0");
    clickDownload(w, answers, QMessageBox::Yes);
    answers.then(noteResultBox(&w, &seen));
    QTRY_VERIFY_WITH_TIMEOUT(seen.count == 1, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!w.DownloadInProgress(), kWaitMs);
    QCOMPARE(seen.lamp, kGreen);
    QCOMPARE(readFile("stdout_download.txt"), firstOut);
    QVERIFY(!w.IsConnected());

    // The unit comes back with its new firmware; Connect reaches it.
    unit.controller.reset();
    const int versionsBefore = unit.controller.requestCount(ID_VERSION);
    w.form()->pushButtonConnect->click();
    QVERIFY(waitConnected(w));
    QTRY_VERIFY_WITH_TIMEOUT(unit.controller.requestCount(ID_VERSION) > versionsBefore, kWaitMs);
    const int polls = unit.controller.requestCount(ID_STATUS);
    QTRY_VERIFY_WITH_TIMEOUT(unit.controller.requestCount(ID_STATUS) >= polls + 3, kWaitMs);
    QVERIFY(!w.manager()->IsPaused());

    // ... and a short second one: the files hold exactly the second run's bytes.
    const QByteArray secondOut = QByteArray("short\0\xfe run\r\n", 14);
    const QByteArray secondErr = "e2\n";
    standInDfuUtil(secondOut, secondErr, "exit 0", true);
    const int dialStepsBefore = dial.values.size();
    clickDownload(w, answers, QMessageBox::Yes);
    answers.then(noteResultBox(&w, &seen));
    QTRY_VERIFY_WITH_TIMEOUT(toolRuns() == 2, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(unit.controller.requestCount(ID_STM_PROG), 2, kWaitMs);
    QVERIFY(w.firmwareProgressTimer()->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(dial.values.size() >= dialStepsBefore + 12, kWaitMs);
    QVERIFY(writeFile(m_release, QByteArray()));
    QTRY_VERIFY_WITH_TIMEOUT(seen.count == 2, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!w.DownloadInProgress(), kWaitMs);

    QCOMPARE(seen.lamp, kGreen);
    QCOMPARE(seen.status, QString("Finished successful!"));
    QVERIFY(!w.firmwareProgressTimer()->isActive());
    QVERIFY(w.form()->dial_FWDL_Progress->isHidden());
    QVERIFY(!dial.everHiddenWhileStepping);
    QVERIFY(stepsCyclically(dial.values));
    QCOMPARE(readFile("stdout_download.txt"), secondOut);
    QCOMPARE(readFile("stderr_download.txt"), secondErr);
    QCOMPARE(chooserCalls, 2);
    QVERIFY(!w.IsConnected());
    QVERIFY(!w.form()->pushButtonConnect->isHidden());
}

void TestFirmwarePage::cancelledFileDialogSendsNothing()
{
    SimulatedUnit unit;
    QVERIFY(unit.start());
    setSetting("VCom", "Connection", unit.path());
    standInDfuUtil(kDfuUtilPreamble, QByteArray(), "exit 0");

    MainWindow w;
    int chooserCalls = 0;
    prepareWindow(w, QString(), &chooserCalls);
    QVERIFY(waitReady(w));

    ModalAnswerer answers;
    clickDownload(w, answers, QMessageBox::Yes);
    QTRY_COMPARE_WITH_TIMEOUT(chooserCalls, 1, kWaitMs);

    // Polling resumes at once and the unit stays where it was.
    QVERIFY(!w.manager()->IsPaused());
    QVERIFY(!w.moveHoldActive());
    const int polls = unit.controller.requestCount(ID_STATUS);
    QTRY_VERIFY_WITH_TIMEOUT(unit.controller.requestCount(ID_STATUS) >= polls + 3, kWaitMs);
    QCOMPARE(unit.controller.requestCount(ID_STM_PROG), 0);
    QVERIFY(!w.FirmwareWorker());
    QVERIFY(!w.DownloadInProgress());
    QCOMPARE(toolRuns(), 0);
    QCOMPARE(w.form()->label_FWDL_Result->styleSheet(), kGrey);
    QCOMPARE(w.form()->label_DLFW_Status->text(), QString());
    QVERIFY(w.form()->dial_FWDL_Progress->isHidden());
    QVERIFY(w.form()->pushButtonDLFW->isEnabled());
    QVERIFY(w.IsConnected());
    QVERIFY(snapshotFiles().isEmpty());
}

void TestFirmwarePage::failedSuffixStageSendsNothing_data()
{
    QTest::addColumn<QByteArray>("imageBytes");
    QTest::addColumn<bool>("failingSuffixTool");
    QTest::addColumn<QString>("expected");  // part of the status text

    QByteArray damaged = withSuffix(imageBody(2500, 5), QUORVEL_DFU_VENDOR, QUORVEL_DFU_PRODUCT);
    damaged[damaged.size() - 1] = char(damaged.at(damaged.size() - 1) ^ 0x5a);
    QTest::newRow("damaged suffix") << damaged << false << "is damaged: its CRC does not match the image";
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
    QFile::remove(image);
    if (!imageBytes.isEmpty())
        QVERIFY(writeFile(image, imageBytes));
    if (failingSuffixTool) {
        const QString tool = m_bin + QStringLiteral("/dfu-suffix");
        QVERIFY(writeExecutable(tool, "#!/bin/sh\necho 'dfu-suffix: cannot open file' >&2\nexit 70\n"));
    }
    standInDfuUtil(kDfuUtilPreamble, QByteArray(), "exit 0");

    MainWindow w;
    int chooserCalls = 0;
    prepareWindow(w, image, &chooserCalls);
    QVERIFY(waitReady(w));

    ModalAnswerer answers;
    clickDownload(w, answers, QMessageBox::Yes);
    QTRY_COMPARE_WITH_TIMEOUT(w.form()->label_FWDL_Result->styleSheet(), kRed, kWaitMs);

    const QString status = w.form()->label_DLFW_Status->text();
    QVERIFY2(status.contains(expected), qPrintable(status));
    QVERIFY2(status.contains("stage test.ubl") || failingSuffixTool, qPrintable(status));
    QVERIFY(sessionLogTexts().contains("Firmware image not prepared: " + status));

    // Nothing reached the unit, no worker, the link keeps polling.
    QVERIFY(!w.manager()->IsPaused());
    const int polls = unit.controller.requestCount(ID_STATUS);
    QTRY_VERIFY_WITH_TIMEOUT(unit.controller.requestCount(ID_STATUS) >= polls + 3, kWaitMs);
    QCOMPARE(unit.controller.requestCount(ID_STM_PROG), 0);
    QVERIFY(!w.FirmwareWorker());
    QVERIFY(!w.DownloadInProgress());
    QCOMPARE(toolRuns(), 0);
    QVERIFY(w.IsConnected());
    QVERIFY(w.form()->pushButtonDLFW->isEnabled());
    QVERIFY(w.form()->dial_FWDL_Progress->isHidden());
    QVERIFY(answers.allAnswered());
    if (!imageBytes.isEmpty())
        QCOMPARE(readFile(image), imageBytes);
}

void TestFirmwarePage::noLiveLinkDownloadStillRuns()
{
    // The unit's port does not exist yet: the window keeps retrying.
    const QString portLink = QDir::current().filePath(QStringLiteral("ttyQuorvelUnit"));
    QFile::remove(portLink);
    setSetting("VCom", "Connection", portLink);
    const QString image = QDir::current().filePath(QStringLiteral("fw.ubl"));
    QVERIFY(writeFile(image, imageBody(3000, 8)));
    standInDfuUtil(kDfuUtilPreamble + "Download done.\n", QByteArray(), "exit 0");

    MainWindow w;
    int chooserCalls = 0;
    prepareWindow(w, image, &chooserCalls);
    QTRY_VERIFY_WITH_TIMEOUT(sessionLogTexts().contains("procConnect failed"), kWaitMs);
    const int logBefore = sessionLogTexts().size();

    ResultBoxSeen seen;
    ModalAnswerer answers;
    clickDownload(w, answers, QMessageBox::Yes);
    answers.then(noteResultBox(&w, &seen));
    QTRY_VERIFY_WITH_TIMEOUT(seen.count == 1, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!w.DownloadInProgress(), kWaitMs);

    // The download ran (a unit waiting in its boot loader is recovered) ...
    QCOMPARE(toolRuns(), 1);
    QCOMPARE(recordedArgs().mid(0, 4), QStringList({"-R", "-d", "3f41:6a2c", "-D"}));
    QCOMPARE(seen.lamp, kGreen);
    QCOMPARE(seen.status, QString("Finished successful!"));
    // ... with no boot-loader command queued and no made-up snapshot.
    for (const VComManagerThread::TxEntry& entry : w.manager()->QueuedMessages())
        QVERIFY(entry.type != ID_STM_PROG);
    const QStringList log = sessionLogTextsSince(logBefore);
    QVERIFY(log.contains("No live link: boot loader command not sent"));
    QVERIFY(log.contains("No parameter snapshot written: the unit has not reported its parameters yet"));
    QVERIFY(snapshotFiles().isEmpty());

    // The next unit to appear is connected and never told to enter its boot loader.
    SimulatedUnit unit;
    QVERIFY(unit.server.start(portLink));
    QVERIFY(waitConnected(w));
    const int polls = unit.controller.requestCount(ID_STATUS);
    QTRY_VERIFY_WITH_TIMEOUT(unit.controller.requestCount(ID_STATUS) >= polls + 3, kWaitMs);
    QVERIFY(unit.controller.requestCount(ID_VERSION) >= 1);
    QCOMPARE(unit.controller.requestCount(ID_STM_PROG), 0);
}

QTEST_MAIN(TestFirmwarePage)
#include "test_firmware_page.moc"
