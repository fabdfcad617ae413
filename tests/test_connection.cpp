// Connection control of the window against the simulated controller on a real
// pseudo-terminal: the first connection, the request sequence, retries, the
// reply watchdog, lost ports, line errors, the move hold and offline mode.
#include "app/mainwindow.h"
#include "console/guiupdatethread.h"
#include "debuglines.h"
#include "ptypair.h"
#include "console/portpresence.h"
#include "link/frame.h"
#include "link/vcom.h"
#include "protocol/vcommanagerthread.h"
#include "settings/settingsmanager.h"
#include "sim/offlinepeer.h"
#include "ui_mainwindow.h"
#include "windowfixture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>



namespace {

const QString kRed = QStringLiteral("background-color: rgb(255, 0, 0);");
const QString kYellow = QStringLiteral("background-color: rgb(255, 255, 0);");
const QString kGreen = QStringLiteral("background-color: rgb(0, 255, 0);");
const QString kTimeout = QStringLiteral("Device disconnected (timeout)");

// Every style sheet the link indicator takes, in order.
class IndicatorHistory : public QObject
{
public:
    explicit IndicatorHistory(QWidget* indicator) : widget(indicator)
    {
        sheets << indicator->styleSheet();
        indicator->installEventFilter(this);
    }
    QStringList sheets;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget && event->type() == QEvent::StyleChange && widget->styleSheet() != sheets.last())
            sheets << widget->styleSheet();
        return false;
    }

private:
    QWidget* widget;
};

QString indicator(MainWindow& w)
{
    return w.form()->graphicsViewConnection->styleSheet();
}

// How the window shows a link that is down: the red indicator and a
// "Connect" button to press. Empty when it does so, else what differs.
QString linkDownMismatch(MainWindow& w)
{
    QStringList differences;
    if (indicator(w) != kRed)
        differences << "indicator " + indicator(w);
    if (w.form()->pushButtonConnect->isHidden())
        differences << "Connect button hidden";
    if (w.form()->pushButtonConnect->text() != QLatin1String("Connect"))
        differences << "button reads " + w.form()->pushButtonConnect->text();
    return differences.join("; ");
}

int counterShown(MainWindow& w)
{
    bool ok = false;
    const int n = w.form()->label_Counter->text().toInt(&ok);
    return ok ? n : -1;
}

// Waits until the status panel has shown `records` more status records.
bool waitStatusRecords(MainWindow& w, int records, int timeoutMs = 20000)
{
    const int start = counterShown(w);
    QElapsedTimer timer;
    timer.start();
    while (counterShown(w) < start + records) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(20);
    }
    return true;
}

void configure(const QString& port, bool offline = false)
{
    setSetting("VCom", "Connection", port);
    setSetting("StartWindow", "Offline", offline ? "1" : "0");
}

} // namespace

class TestConnection : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void portPresence_data();
    void portPresence();

    void connectsPollsAndCloses();
    void noPortRetriesAndCancel();
    void unopenablePortRetries();
    void bytesWithoutFramesTimeOut_data();
    void bytesWithoutFramesTimeOut();
    void hangUpWithFailedReopenTakesLinkDown();
    void lostPortFromPortList();
    void portListChangeKeepsPresentPty();
    void silentControllerTimesOutAgain();
    void managerTerminateTakesLinkDown();
    void lineErrorOncePerConnection();
    void moveHoldDefersTimeout();
    void offlineModeWithoutUnit();
    void usbKindFailsCleanlyAndRebinds();

private:
    QTemporaryDir scratch;
    SimulatedUnit presenceUnit;
};

void TestConnection::initTestCase()
{
    Q_INIT_RESOURCE(resources);
    DebugLines::install();
    QVERIFY(scratch.isValid());
}

void TestConnection::init()
{
    QFile::remove("logg.txt");
    setSetting("General", "PortType", "VCom");
    DebugLines::clear();
}

void TestConnection::portPresence_data()
{
    QTest::addColumn<QString>("configured");
    QTest::addColumn<QStringList>("enumerated");
    QTest::addColumn<bool>("present");

    QVERIFY(presenceUnit.start());
    const QString pty = presenceUnit.server.slavePath();
    QVERIFY(QFile::exists(pty));
    const QString byId = scratch.filePath("usb-Quorvel_Lens_Motor-if00");
    QVERIFY(QFile::link(pty, byId));
    // A node that was there and is gone (other processes may reuse a
    // pseudo-terminal's number at once, so a file of our own stands for it).
    const QString gone = scratch.filePath("ttyQVL9");
    QFile node(gone);
    QVERIFY(node.open(QIODevice::WriteOnly));
    node.close();
    const QString staleById = scratch.filePath("usb-Quorvel_Unplugged-if00");
    QVERIFY(QFile::link(gone, staleById));
    QVERIFY(serialPortPresent(staleById, {}));
    QVERIFY(QFile::remove(gone));
    const QString nullById = scratch.filePath("usb-null-if00");
    QVERIFY(QFile::link("/dev/null", nullById));

    // No "ttyQVL7" node exists here: only the names decide.
    QTest::newRow("full path, short name listed") << "/dev/ttyQVL7" << QStringList{"ttyS0", "ttyQVL7"} << true;
    QTest::newRow("short name listed") << "ttyQVL7" << QStringList{"ttyQVL7"} << true;
    QTest::newRow("short name, full path listed") << "ttyQVL7" << QStringList{"/dev/ttyQVL7"} << true;
    QTest::newRow("another port listed") << "/dev/ttyQVL7" << QStringList{"ttyQVL8", "ttyS0"} << false;
    QTest::newRow("nothing listed") << "/dev/ttyQVL7" << QStringList{} << false;
    QTest::newRow("letter case differs") << "/dev/ttyqvl7" << QStringList{"ttyQVL7"} << false;
    QTest::newRow("no port configured") << "" << QStringList{"ttyQVL7", ""} << false;
    QTest::newRow("pseudo-terminal, never listed") << pty << QStringList{"ttyS0"} << true;
    QTest::newRow("by-id link to a pseudo-terminal") << byId << QStringList{} << true;
    QTest::newRow("by-id link to a listed node") << nullById << QStringList{"null"} << true;
    QTest::newRow("node vanished") << gone << QStringList{"ttyS0"} << false;
    QTest::newRow("by-id link, node vanished") << staleById << QStringList{"ttyS0"} << false;
}

void TestConnection::portPresence()
{
    QFETCH(QString, configured);
    QFETCH(QStringList, enumerated);
    QFETCH(bool, present);
    QCOMPARE(serialPortPresent(configured, enumerated), present);
}

// The first connection on its own, the request sequence with counters and
// CRCs, live values, writes acknowledged into one parameter read, and the
// session log's last records when the window closes while connected.
void TestConnection::connectsPollsAndCloses()
{
    SimulatedUnit unit;
    QVERIFY(unit.start());
    configure(unit.path());
    {
        MainWindow w;
        Ui::MainWindow* ui = w.form();
        IndicatorHistory history(ui->graphicsViewConnection);
        QSignalSpy frames(w.manager(), &VComManagerThread::sig_TxData);
        QSignalSpy requests(&w, &MainWindow::sigSendMessage);
        QCOMPARE(indicator(w), kRed);
        QVERIFY(ui->pushButtonConnect->isHidden());

        QVERIFY(waitConnected(w));
        QCOMPARE(history.sheets, (QStringList{kRed, kYellow, kGreen}));
        QVERIFY(ui->pushButtonConnect->isHidden());
        QVERIFY(inOrder(sessionLogTexts(), {"Trying to connect to port", "Opening port: " + unit.path(),
                                             "Port was not open but could be reopened!", "Port is in correct state",
                                             "Device connected"}));

        QTRY_COMPARE_WITH_TIMEOUT(ui->label_Version->text(), QString("001:02 00345B"), 20000);

        // Live values: the counter runs and the knob reading moves.
        const QString pot = ui->label_Pot->text();
        QVERIFY(waitStatusRecords(w, 3));
        QTRY_VERIFY_WITH_TIMEOUT(ui->label_Pot->text() != pot, 20000);
        QVERIFY(!ui->label_Speed->text().isEmpty());
        QVERIFY(!ui->label_Battery_Rx->text().isEmpty());

        // Two full idle rounds after the opening requests.
        auto types = [&frames] {
            QByteArray t;
            for (const QList<QVariant>& args : frames)
                t += args.at(0).toByteArray().at(OFS_TYPE);
            return t;
        };
        QTRY_VERIFY_WITH_TIMEOUT(types().size() >= 30, 20000);
        const QByteArray seq = types();
        const QByteArray opening("\x01\x08\x07", 3);
        QVERIFY2(seq.startsWith(opening), seq.toHex().constData());
        // The opening requests may go out twice (once for the connection
        // report, once for the thread's start); then status x5, parameter poll.
        int pos = seq.startsWith(opening + opening) ? 6 : 3;
        const int firstPoll = seq.indexOf(char(ID_PARAM), pos);
        QVERIFY2(firstPoll >= pos && firstPoll - pos <= 5, seq.toHex().constData());
        for (int i = pos; i < firstPoll; ++i)
            QCOMPARE(int(seq.at(i)), int(ID_STATUS));
        const QByteArray round = QByteArray(5, char(ID_STATUS)) + char(ID_PARAM);
        QCOMPARE(seq.mid(firstPoll + 1, 12), round + round);

        uint8_t counter = 0;
        for (const QList<QVariant>& args : frames) {
            QByteArray f = args.at(0).toByteArray();
            QVERIFY(args.at(1).toBool());
            QCOMPARE(int(uint8_t(f.at(OFS_LENGTH))), f.size());
            QCOMPARE(f.left(4), QByteArray(reinterpret_cast<const char*>(FRAME_MAGIC), 4));
            QCOMPARE(int(uint8_t(f.at(OFS_VERSION))), int(PROTOCOL_VERSION));
            counter = uint8_t(counter + 2);
            QCOMPARE(int(uint8_t(f.at(OFS_MCNT))), int(counter));
            const uint16_t crc = readLe16(reinterpret_cast<const uint8_t*>(f.constData()) + OFS_CRC);
            f[OFS_CRC] = f[OFS_CRC + 1] = 0;
            QCOMPARE(crc16Arc(reinterpret_cast<const uint8_t*>(f.constData()), f.size()), crc);
        }
        QCOMPARE(unit.controller.badFrames(), 0);
        QVERIFY(unit.controller.requestCount(ID_STATUS) >= 12);

        // Three parameter writes: their three acknowledgements lead to
        // exactly one parameter read through the window's request path.
        QTRY_COMPARE_WITH_TIMEOUT(int(w.DeviceParams().bytes[PB_KIND]), 2, 20000);
        QVERIFY(ui->checkBoxBuzzer->isChecked());
        ui->checkBoxBuzzer->setChecked(false);
        ui->radioButton_UserTab_Dir1->setChecked(true);
        ui->checkBoxMcFocus->setChecked(true);
        requests.clear();
        w.procUserApply();
        QCOMPARE(w.ParamWritesPending(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(w.ParamWritesPending(), -1, 20000);
        QCOMPARE(unit.controller.paramWrites().size(), size_t(3));
        QTest::qWait(500);  // acknowledgements that came late would show now
        QCOMPARE(requests.size(), 1);
        const MsgD_t read = requests.at(0).at(0).value<MsgD_t>();
        QCOMPARE(int(read.type), int(ID_PARAM));
        QCOMPARE(int(read.payload[1]), 0);
        QCOMPARE(int(read.payload[2]), int(PARAM_READ));
        QTRY_COMPARE_WITH_TIMEOUT(int(w.DeviceParams().bytes[PB_BUZZER]), 0, 20000);
        QCOMPARE(int(unit.controller.params().bytes[PB_DIRECTION]), 1);
        QVERIFY(w.IsConnected());
    }
    const QStringList texts = sessionLogTexts();
    QVERIFY(texts.size() >= 3);
    QCOMPARE(texts.mid(texts.size() - 3), (QStringList{"VirtualPort destroyed", "LibUsbPort destroyed", "SESSION CLOSED"}));
}

// No port configured: every attempt fails at once and the next follows; the
// button cancels the retries (red, "Connect") and starts them again.
void TestConnection::noPortRetriesAndCancel()
{
    configure(QString());
    MainWindow w;
    Ui::MainWindow* ui = w.form();
    QTRY_VERIFY_WITH_TIMEOUT(sessionLogTexts().count("procConnect failed") >= 3, 20000);
    QVERIFY(!ui->pushButtonConnect->isHidden());
    QCOMPARE(ui->pushButtonConnect->text(), QString("Connecting..."));
    QCOMPARE(indicator(w), kYellow);
    // Each failure comes with its own attempt entries.
    const QStringList texts = sessionLogTexts();
    const QStringList attempt{"Trying to connect to port", "Opening port:", "procConnect failed"};
    QVERIFY(inOrder(texts, attempt + attempt + attempt));
    QCOMPARE(texts.count("Trying to connect to port"), texts.count("procConnect failed"));

    ui->pushButtonConnect->click();
    QCOMPARE(indicator(w), kRed);
    QCOMPARE(ui->pushButtonConnect->text(), QString("Connect"));
    QVERIFY(!w.connectTimer()->isActive());
    const int attempts = sessionLogTexts().count("Trying to connect to port");
    QTest::qWait(1500);  // long enough for three retries, had they not been cancelled
    QCOMPARE(sessionLogTexts().count("Trying to connect to port"), attempts);
    QVERIFY(!w.IsConnected());

    ui->pushButtonConnect->click();
    QCOMPARE(indicator(w), kYellow);
    QTRY_VERIFY_WITH_TIMEOUT(sessionLogTexts().count("Trying to connect to port") > attempts, 20000);
}

// A configured port that does not open: the reports of the failed open,
// red, the button shown, and the next attempt after it.
void TestConnection::unopenablePortRetries()
{
    const QString missing = scratch.filePath("ttyQVLmissing");
    configure(missing);
    MainWindow w;
    QTRY_VERIFY_WITH_TIMEOUT(sessionLogTexts().count("procConnect failed") >= 2, 20000);
    const QStringList attempt{"Trying to connect to port", "Opening port: " + missing,
                              "Port was not open and could not be reopened!", "Port is not in correct state",
                              "Port is not open, cannot do anything about it", "procConnect failed"};
    QVERIFY(inOrder(sessionLogTexts(), attempt + attempt));
    QCOMPARE(linkDownMismatch(w), QString());
    QVERIFY(!w.IsConnected());
    QVERIFY(!w.serialChannel()->IsOpen());

    // Retrying and stopped both show a red "Connect"; the button's tool tip
    // and the session log tell them apart.
    Ui::MainWindow* ui = w.form();
    QTRY_VERIFY_WITH_TIMEOUT(w.connectTimer()->isActive(), 20000);
    QCOMPARE(ui->pushButtonConnect->text(), QString("Connect"));
    const QString retrying = ui->pushButtonConnect->toolTip();
    QVERIFY(retrying.contains("Click to stop"));
    ui->pushButtonConnect->click();
    QVERIFY(!w.connectTimer()->isActive());
    QCOMPARE(ui->pushButtonConnect->text(), QString("Connect"));
    QVERIFY(ui->pushButtonConnect->toolTip().contains("Click to connect"));
    QCOMPARE(sessionLogTexts().last(), QString("Connection attempts stopped by the operator"));
}

void TestConnection::bytesWithoutFramesTimeOut_data()
{
    QTest::addColumn<QByteArray>("answer");  // sent for every request
    QTest::newRow("line noise") << QByteArray::fromHex("5a3ce1077f00ff1288a4c3d2e9016b4f");
    QTest::newRow("one byte") << QByteArray::fromHex("a5");
}

// A peer that answers every request with bytes but never a frame: the link
// goes down after the watchdog interval, as with a silent one.
void TestConnection::bytesWithoutFramesTimeOut()
{
    QFETCH(QByteArray, answer);
    PtyPair peer;
    QVERIFY(peer.IsOk());
    configure(peer.SlavePath());
    QTimer answering;
    int answered = 0;
    connect(&answering, &QTimer::timeout, [&] {
        if (!peer.ReadNow().isEmpty() && peer.Write(answer))
            ++answered;
    });
    answering.start(10);
    MainWindow w;
    QVERIFY(waitConnected(w));
    QTRY_VERIFY_WITH_TIMEOUT(sessionLogTexts().contains(kTimeout), 30000);
    QVERIFY(answered > 0);
    QVERIFY(!w.IsConnected());
    QCOMPARE(indicator(w), kRed);
}

// The unit hangs up for good while no reply is awaited: the port fails, its
// one reopen fails, and the link must go down although the watchdog is idle.
void TestConnection::hangUpWithFailedReopenTakesLinkDown()
{
    SimulatedUnit unit;
    QVERIFY(unit.start());
    configure(unit.path());
    MainWindow w;
    QVERIFY(waitConnected(w));
    QVERIFY(waitStatusRecords(w, 2));
    // Nothing more is sent, so the watchdog ends with the last reply.
    w.manager()->Pause(true);
    QTRY_VERIFY_WITH_TIMEOUT(!w.replyTimer()->isActive(), 20000);
    QTest::qWait(300);
    QVERIFY(!w.replyTimer()->isActive());

    unit.server.hangUp(10 * 60 * 1000);
    QVERIFY(waitDisconnected(w));
    QTRY_VERIFY_WITH_TIMEOUT(sessionLogTexts().contains(kTimeout), 20000);
    QCOMPARE(linkDownMismatch(w), QString());
    QCOMPARE(w.LinkState(), 1);
    QVERIFY(!w.serialChannel()->IsOpen());
}

// The port vanishes from the list while the channel is still open: the
// watchdog is cut to 100 ms and then closes the link.
void TestConnection::lostPortFromPortList()
{
    SimulatedUnit unit;
    QVERIFY(unit.start());
    configure(unit.path());
    MainWindow w;
    QVERIFY(waitConnected(w));
    QVERIFY(waitStatusRecords(w, 2));

    unit.server.hangUp(10 * 60 * 1000);
    QVERIFY(w.serialChannel()->IsOpen());  // the channel has not noticed yet
    w.procEnumerationChanged({"ttyS0"});
    QCOMPARE(DebugLines::count("Serial port has been lost!"), 1);
    QVERIFY(w.replyTimer()->isActive());
    QCOMPARE(w.replyTimer()->interval(), 100);

    QVERIFY(waitDisconnected(w));
    QTRY_VERIFY_WITH_TIMEOUT(sessionLogTexts().contains(kTimeout), 20000);
    QVERIFY(inOrder(DebugLines::all(), {"Serial port has been lost!", kTimeout}));
    QCOMPARE(linkDownMismatch(w), QString());
}

// Pseudo-terminals are never in the port list: a list change must not drop
// the link to a terminal whose node is still there.
void TestConnection::portListChangeKeepsPresentPty()
{
    SimulatedUnit unit;
    QVERIFY(unit.start());
    configure(unit.path());
    MainWindow w;
    QVERIFY(waitConnected(w));
    w.serialChannel()->Enumerate({"ttyS0", "ttyUSB0"});
    QCOMPARE(DebugLines::count("Serial port enumeration changed!"), 1);
    QCOMPARE(DebugLines::count("Serial port has been lost!"), 0);
    QVERIFY(!w.replyTimer()->isActive() || w.replyTimer()->interval() != 100);
    QVERIFY(waitStatusRecords(w, 10));
    QVERIFY(w.IsConnected());
    QVERIFY(!sessionLogTexts().contains(kTimeout));
}

// A controller that never answers: the watchdog closes the link, and after
// Connect it must close it again (the channel's own watchdog flag is reset
// with the link).
void TestConnection::silentControllerTimesOutAgain()
{
    SimFaults silent;
    silent.dropEvery = 1;
    SimulatedUnit unit(silent);
    QVERIFY(unit.start());
    configure(unit.path());
    MainWindow w;
    QVERIFY(waitConnected(w));
    QVERIFY(waitDisconnected(w));
    QTRY_COMPARE_WITH_TIMEOUT(sessionLogTexts().count(kTimeout), 1, 20000);
    QVERIFY(!w.form()->pushButtonConnect->isHidden());

    w.form()->pushButtonConnect->click();
    QVERIFY(waitConnected(w));
    QVERIFY(waitDisconnected(w));
    QTRY_COMPARE_WITH_TIMEOUT(sessionLogTexts().count(kTimeout), 2, 20000);
    QCOMPARE(indicator(w), kRed);
    QVERIFY(unit.controller.totalRequests() >= 2);
}

// A hard read failure ends the manager's cycle: the link is gone.
void TestConnection::managerTerminateTakesLinkDown()
{
    SimulatedUnit unit;
    QVERIFY(unit.start());
    configure(unit.path());
    MainWindow w;
    QVERIFY(waitConnected(w));
    emit w.manager()->sig_terminate();
    QVERIFY(waitDisconnected(w));
    QVERIFY(sessionLogTexts().contains(kTimeout));
    QCOMPARE(linkDownMismatch(w), QString());
    QCOMPARE(w.LinkState(), 1);
}

// One line-error entry per connection; a new connection arms the report again.
void TestConnection::lineErrorOncePerConnection()
{
    SimulatedUnit unit;
    QVERIFY(unit.start());
    configure(unit.path());
    MainWindow w;
    QVERIFY(waitConnected(w));
    const QDateTime now = QDateTime::currentDateTime();
    w.procSignalStatus("LineError", now, false, 4);  // not an error report
    QCOMPARE(w.LinkState(), 2);
    w.procSignalStatus("LineError", now, true, 4);
    w.procSignalStatus("LineError", now, true, 5);
    QCOMPARE(w.LinkState(), 3);
    QStringList errors = sessionLogTexts().filter("Serial Line Error");
    QCOMPARE(errors, QStringList{"ERROR! Serial Line Error: 4 (ParityError)"});

    w.procPushButtonConnect();  // Disconnect
    QVERIFY(waitDisconnected(w));
    QCOMPARE(w.LinkState(), 1);
    w.procSignalStatus("LineError", now, true, 6);
    w.procPushButtonConnect();
    QVERIFY(waitConnected(w));
    w.procSignalStatus("LineError", now, true, 99);
    w.procSignalStatus("LineError", now, true, 9);
    errors = sessionLogTexts().filter("Serial Line Error");
    QCOMPARE(errors, (QStringList{"ERROR! Serial Line Error: 4 (ParityError)", "ERROR! Serial Line Error: 99 (?)"}));
}

// While the window is moved the watchdog's expiries are ignored; the first
// expiry after the move closes the link.
void TestConnection::moveHoldDefersTimeout()
{
    SimulatedUnit unit;
    QVERIFY(unit.start());
    configure(unit.path());
    MainWindow w;
    QVERIFY(waitConnected(w));
    QVERIFY(waitStatusRecords(w, 2));

    NativeWindowMessage msg = {};
    long result = 0;
    msg.message = WM_ENTERSIZEMOVE_ID;
    QVERIFY(!w.nativeEvent("windows_generic_MSG", &msg, &result));
    QVERIFY(w.manager()->IsPaused());
    QVERIFY(!w.refreshThread()->LoopEnabled());
    QTest::qWait(300);  // a reply in flight arrives now

    SimFaults silent;
    silent.dropEvery = 1;
    unit.controller.setFaults(silent);
    w.procStartTimer(true, 100);
    QTRY_VERIFY_WITH_TIMEOUT(DebugLines::count("pTimer release ignored") >= 3, 20000);
    QVERIFY(w.IsConnected());
    QVERIFY(!sessionLogTexts().contains(kTimeout));

    msg.message = WM_EXITSIZEMOVE_ID;
    QVERIFY(!w.nativeEvent("windows_generic_MSG", &msg, &result));
    QVERIFY(!w.manager()->IsPaused());
    QVERIFY(w.refreshThread()->LoopEnabled());
    QVERIFY(waitDisconnected(w));
    QTRY_VERIFY_WITH_TIMEOUT(sessionLogTexts().contains(kTimeout), 20000);
    QCOMPARE(indicator(w), kRed);
}

// Offline: no port and no unit, the built-in simulated controller answers.
void TestConnection::offlineModeWithoutUnit()
{
    configure(QString(), true);
    {
        MainWindow w;
        Ui::MainWindow* ui = w.form();
        QVERIFY(waitConnected(w));
        QVERIFY(inOrder(sessionLogTexts(), {"Trying to connect to port", "Opening port:", "Port is in correct state",
                                             "Device connected"}));
        QVERIFY(indicator(w).startsWith(kGreen));
        QVERIFY(indicator(w) != kGreen);  // marked as simulated
        QVERIFY(w.windowTitle().contains("simulated", Qt::CaseInsensitive));
        QVERIFY(ui->graphicsViewConnection->toolTip().contains("simulated", Qt::CaseInsensitive));

        QTRY_COMPARE_WITH_TIMEOUT(ui->label_Version->text(), QString("001:02 00345B"), 20000);
        const QString pot = ui->label_Pot->text();
        QVERIFY(waitStatusRecords(w, 5));
        QTRY_VERIFY_WITH_TIMEOUT(ui->label_Pot->text() != pot, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(int(w.DeviceParams().bytes[PB_KIND]), 2, 20000);
        QCOMPARE(w.offlinePeer()->Controller().badFrames(), 0);

        w.procPushButtonConnect();  // Disconnect
        QVERIFY(waitDisconnected(w));
        QCOMPARE(indicator(w), kRed);
        QCOMPARE(ui->pushButtonConnect->text(), QString("Connect"));
        QVERIFY(!w.windowTitle().contains("simulated", Qt::CaseInsensitive));
        QCOMPARE(w.LinkState(), 1);
    }
    QCOMPARE(sessionLogTexts().constLast(), QString("SESSION CLOSED"));
    configure(QString(), false);
}

// "LibUsb" written by hand is reset at the next start; chosen while running,
// the attempt uses the USB channel, fails cleanly without a unit and rebinds
// the manager and the refresh thread to it.
void TestConnection::usbKindFailsCleanlyAndRebinds()
{
    configure(QString());
    setSetting("General", "PortType", "LibUsb");
    MainWindow w;
    QCOMPARE(w.settings()->GetValue("General", "PortType", "x"), QString("VCom"));
    QCOMPARE(w.manager()->Mode(), int(VComManagerThread::SerialMode));

    w.settings()->SetValue("General", "PortType", "LibUsb");
    QTRY_VERIFY_WITH_TIMEOUT(sessionLogTexts().count("procConnect failed") >= 1, 20000);
    QVERIFY(inOrder(sessionLogTexts(), {"Trying to connect to port", "LibUsbPort was not open and could not be reopened!",
                                         "LibUsbPort is not in correct state",
                                         "LibUsbPort is not open, cannot do anything about it", "procConnect failed"}));
    QCOMPARE(w.manager()->Mode(), int(VComManagerThread::UsbMode));
    QCOMPARE(w.manager()->BoundChannel(), static_cast<void*>(w.usbChannel()));
    QCOMPARE(w.refreshThread()->ChannelKind(), int(GuiUpdateThread::KindUsb));
    QVERIFY(!w.IsConnected());
    QVERIFY(!w.form()->pushButtonConnect->isHidden());
    w.settings()->SetValue("General", "PortType", "VCom");
}

QTEST_MAIN(TestConnection)
#include "test_connection.moc"
