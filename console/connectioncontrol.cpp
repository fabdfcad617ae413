// Connection control: opening and closing the link, the link display, the
// reply watchdog, lost ports and line errors.
#include "app/mainwindow.h"
#include "app/sessionlog.h"
#include "console/guiupdatethread.h"
#include "console/portpresence.h"
#include "link/libusbinterface.h"
#include "link/vcom.h"
#include "protocol/vcommanagerthread.h"
#include "settings/settingsmanager.h"
#include "sim/offlinepeer.h"
#include "ui_mainwindow.h"

#include <QTimer>
#include <QtDebug>
#include <iterator>

namespace {

const QString kRed = QStringLiteral("background-color: rgb(255, 0, 0);");
const QString kYellow = QStringLiteral("background-color: rgb(255, 255, 0);");
const QString kGreen = QStringLiteral("background-color: rgb(0, 255, 0);");
// Offline: green, with a blue dashed frame that says the peer is simulated.
const QString kSimulated = QStringLiteral("background-color: rgb(0, 255, 0); border: 2px dashed rgb(0, 0, 255);");

// Indexed by the line error value from sig_SignalStatus; values 0..11 have a name, and
// procSignalStatus prints "?" for any other value.
const char* const kLineErrorNames[] = {"NoError",      "DeviceNotFoundError", "PermissionError",
                                       "OpenError",    "ParityError",         "FramingError",
                                       "BreakConditionError", "WriteError",    "ReadError",
                                       "ResourceError", "UnsupportedOperationError", "UnknownError"};

} // namespace

// The macros pass the caller's line, so each log entry names the line it came from together with
// this file's base name.
#define ENTER(text) Enter((text), __LINE__)
#define REPORT(text) Report((text), __LINE__)
#define LOG(text) SESSION_LOG(pLog, (text))

void MainWindow::Enter(const QString& text, int line)
{
    procLog(text, line, QString::fromUtf8(SessionLog::sourceBaseName(__FILE__)));
}

void MainWindow::Report(const QString& text, int line)
{
    Enter(text, line);
    qDebug().noquote() << text;
}

// An unset value counts as "VCom". Any value other than "VCom" or "LibUsb" makes procConnect fail
// on every attempt.
QString MainWindow::PortType() const
{
    return pSettings->GetValue(QStringLiteral("General"), QStringLiteral("PortType"), QStringLiteral("VCom"));
}

void MainWindow::SetIndicator(const QString& styleSheet)
{
    // The style sheet is set only when it differs from the current one, so repeated calls with the
    // same colour leave the view unchanged.
    if (ui->graphicsViewConnection->styleSheet() != styleSheet)
        ui->graphicsViewConnection->setStyleSheet(styleSheet);
}

// ---- construction steps ---------------------------------------------------

void MainWindow::CreateSerialChannel()
{
    // Lost-port detection uses sig_EnumerationChanged and sig_PortLost, and line errors arrive
    // through sig_SignalStatus.
    pVirtualPort = new VCom(pSettings);
    connect(pVirtualPort, &QObject::destroyed, this, &MainWindow::procDestroyedVirtualPort);
    connect(pVirtualPort, &VCom::sig_StartTimer, this, &MainWindow::procStartTimer);
    connect(pVirtualPort, &VCom::sig_SignalStatus, this, &MainWindow::procSignalStatus);
    connect(pVirtualPort, &VCom::sig_Log, this, &MainWindow::procLog);
    connect(pVirtualPort, &VCom::sig_EnumerationChanged, this, &MainWindow::procEnumerationChanged);
    connect(pVirtualPort, &VCom::sig_PortLost, this, &MainWindow::procPortLost);
    LOG(QStringLiteral("VirtualPort initialised"));
}

void MainWindow::CreateUsbChannel()
{
    // The USB channel has no signals for lost ports or line status, so on USB only the reply
    // watchdog notices a dead link.
    pLibUsbPort = new libusbinterface(pSettings);
    connect(pLibUsbPort, &QObject::destroyed, this, &MainWindow::procDestroyedLibUsbPort);
    connect(pLibUsbPort, &libusbinterface::sig_StartTimer, this, &MainWindow::procStartTimer);
    connect(pLibUsbPort, &libusbinterface::sig_Log, this, &MainWindow::procLog);
    LOG(QStringLiteral("LibUsbPort initialised"));
}

// A "PortType" that names neither kind leaves channelKind at 0 and the channel null.
void MainWindow::CreateGuiUpdate()
{
    const QString kind = PortType();
    int channelKind = 0;
    void* channel = nullptr;
    if (kind == QLatin1String("VCom")) {
        channelKind = GuiUpdateThread::KindSerial;
        channel = pVirtualPort;
    } else if (kind == QLatin1String("LibUsb")) {
        channelKind = GuiUpdateThread::KindUsb;
        channel = pLibUsbPort;
    }
    pGuiUpdate = new GuiUpdateThread(this, channel, &channelKind);
    connect(pGuiUpdate, &GuiUpdateThread::Update, this, &MainWindow::updateDebugTab);
    connect(pGuiUpdate, &QObject::destroyed, this, &MainWindow::procDestroyedGuiUpdate);
    LOG(QStringLiteral("GUI update initialised"));
}

void MainWindow::CreateTimers()
{
    // pTimer is the reply watchdog, pConnectTimer spaces connection attempts, and
    // pConnectButtonTimer runs procPushButtonConnect once when it fires.
    pTimer = new QTimer(this);
    // A hold released before the first transmission restarts the watchdog
    // with this interval; a zero interval would expire at once.
    pTimer->setInterval(2000);
    pConnectTimer = new QTimer(this);
    pConnectButtonTimer = new QTimer(this);
    connect(pTimer, &QTimer::timeout, this, &MainWindow::procTimer);
    connect(pConnectTimer, &QTimer::timeout, this, &MainWindow::procTimerConnect);
    connect(pConnectButtonTimer, &QTimer::timeout, this, &MainWindow::procConnectButtonTimer);
    connect(this, &MainWindow::sig_pTimerExpired, this, &MainWindow::procpTimerExpired);
    LOG(QStringLiteral("Timers initialised"));
}

void MainWindow::CreateManager()
{
    // Every kind except "LibUsb" uses serial mode. pOfflinePeer must already exist, because the
    // sig_TxData connection is made here.
    const QString kind = PortType();
    int mode = 0;
    void* channel = nullptr;
    if (kind == QLatin1String("LibUsb")) {
        mode = VComManagerThread::UsbMode;
        channel = pLibUsbPort;
    } else {
        mode = VComManagerThread::SerialMode;
        channel = pVirtualPort;
    }
    pVComMan = new VComManagerThread(this, channel, &mode, pSettings);
    connect(pVComMan, &VComManagerThread::sig_NewRxMessage, this, &MainWindow::procNewRxMessage);
    connect(pVComMan, &VComManagerThread::sig_NewRxMessageASCII, this, &MainWindow::procNewRxMessageASCII);
    connect(pVComMan, &VComManagerThread::emit_error, this, &MainWindow::procVComManError);
    connect(pVComMan, &VComManagerThread::emit_Tx_message, this, &MainWindow::procMsgLog);
    connect(pVComMan, &VComManagerThread::sig_terminate, this, &MainWindow::procVComManTerminateError);
    connect(pVComMan, &VComManagerThread::sig_Log, this, &MainWindow::procLog);
    connect(this, &MainWindow::sig_connected, pVComMan, &VComManagerThread::procConnected);
    connect(this, &MainWindow::sig_MsgFinished, pVComMan, &VComManagerThread::procFinishedProcessing);
    // Offline, the simulated controller answers what the manager sends.
    connect(pVComMan, &VComManagerThread::sig_TxData, pOfflinePeer, &OfflinePeer::procFrameSent);
    LOG(QStringLiteral("VirtualPortManager initialised"));
}

// The manager and the refresh thread work on the channel they were made
// with. Before each attempt they are made anew when "PortType" now names
// another kind or the channel object was replaced, so neither ever uses a
// replaced or unselected channel.
void MainWindow::EnsureBoundToSelectedChannel()
{
    const QString kind = PortType();
    const bool usb = kind == QLatin1String("LibUsb");
    // With an unknown kind nothing is rebuilt, and procConnect returns false before it connects
    // anything.
    if (!usb && kind != QLatin1String("VCom"))
        return;
    const int wantedMode = usb ? VComManagerThread::UsbMode : VComManagerThread::SerialMode;
    // The manager is rebuilt when its mode or bound channel differs from the selected one. It is
    // stopped before it is deleted and is not started here; the connected actions start it.
    if (pVComMan->Mode() != wantedMode || pVComMan->BoundChannel() != (usb ? static_cast<void*>(pLibUsbPort)
                                                                            : static_cast<void*>(pVirtualPort))) {
        StopManager();
        delete pVComMan;
        pVComMan = nullptr;
        CreateManager();
    }
    const int wantedKind = usb ? GuiUpdateThread::KindUsb : GuiUpdateThread::KindSerial;
    const bool guiBound = pGuiUpdate->ChannelKind() == wantedKind &&
                          (usb ? pGuiUpdate->UsbChannel() == pLibUsbPort : pGuiUpdate->SerialChannel() == pVirtualPort);
    if (!guiBound) {
        StopGuiUpdate();
        delete pGuiUpdate;
        pGuiUpdate = nullptr;
        CreateGuiUpdate();
        // The refresh thread, unlike the manager, is started as soon as it is rebuilt.
        pGuiUpdate->start();
    }
}

void MainWindow::StopManager()
{
    if (!pVComMan)
        return;
    // The stop request is followed by wait, so the thread has returned from run before any caller
    // deletes the manager or its channel.
    pVComMan->RequestStop();
    pVComMan->wait();
}

void MainWindow::StopGuiUpdate()
{
    if (!pGuiUpdate)
        return;
    pGuiUpdate->StopAndWait();
}

// ---- attempts -----------------------------------------------------------------

void MainWindow::procPushButtonConnect()
{
    // The yellow "Connecting..." state is shown only while the link is down; a click while
    // connected only emits the signal.
    if (!isConnected) {
        ui->pushButtonConnect->setText(tr("Connecting..."));
        SetIndicator(kYellow);
    }
    emit sig_buttonConnectClicked();
}

void MainWindow::procStartConnectTimer()
{
    // The timer acts as a toggle. When an attempt is pending, the click cancels it. Otherwise the
    // first attempt runs 50 ms later.
    if (pConnectTimer->isActive()) {
        pConnectTimer->stop();
        // Cancelled: nothing is being attempted any more, so say so. A failed
        // retry shows the same red "Connect"; the tool tip and the log differ.
        if (!isConnected) {
            ShowLinkState(false);
            ui->pushButtonConnect->setToolTip(tr("Not trying to connect. Click to connect."));
            ENTER(QStringLiteral("Connection attempts stopped by the operator"));
        }
        return;
    }
    pConnectTimer->start(50);
}

void MainWindow::procConnectButtonTimer()
{
    pConnectButtonTimer->stop();
    procPushButtonConnect();
}

void MainWindow::procTimerConnect()
{
    ENTER(QStringLiteral("Trying to connect to port"));
    // The timer is stopped first, so each timeout makes exactly one attempt. A failure restarts it
    // at 500 ms, which retries twice a second until an attempt succeeds or procStartConnectTimer
    // cancels.
    pConnectTimer->stop();
    if (procConnect())
        return;
    ENTER(QStringLiteral("procConnect failed"));
    ui->pushButtonConnect->show();
    ui->pushButtonConnect->setToolTip(tr("Trying again twice a second. Click to stop."));
    pConnectTimer->start(500);
}

bool MainWindow::procConnect()
{
    const QString kind = PortType();
    if (kind != QLatin1String("VCom") && kind != QLatin1String("LibUsb"))
        return false;
    // Rebinding comes before the attempt, so the toggle acts on the channel that "PortType" names
    // now.
    EnsureBoundToSelectedChannel();
    return kind == QLatin1String("VCom") ? ConnectSerial() : ConnectUsb();
}

// Each call toggles the port: an open port is closed and a closed one is opened. sig_connected
// carries the state that results. The return is false only when the port ends up closed against
// the request, which keeps the retry timer running.
bool MainWindow::ConnectSerial()
{
    const QString name = pSettings->GetValue(QStringLiteral("VCom"), QStringLiteral("Connection"), QString());
    qDebug().noquote() << "Opening port:" << name;
    ENTER(QStringLiteral("Opening port: ") + name);
    const bool offline = pSettings->IsOffline();
    // Offline the simulated controller needs no port name.
    if (name.isEmpty() && !offline)
        return false;
    emit sig_UpdateOffline(offline);

    bool inCorrectState = false;
    if (offline) {
        // The channel always reports itself open offline; the link state is ours.
        const bool connect = !isConnected;
        emit sig_connected(connect);
        REPORT(connect ? QStringLiteral("Port was not open but could be reopened!")
                       : QStringLiteral("Port was open but could be closed!"));
        ENTER(QStringLiteral("Port is in correct state"));
        if (connect)
            SerialConnectedActions();
        else
            SerialDisconnectedActions();
        return true;
    }

    if (pVirtualPort->IsOpen()) {
        const bool closed = pVirtualPort->Close();
        emit sig_connected(!closed);
        REPORT(closed ? QStringLiteral("Port was open but could be closed!")
                      : QStringLiteral("Port was open and could not be closed!"));
        inCorrectState = closed;
    } else {
        const bool opened = pVirtualPort->OpenPort(name);
        emit sig_connected(opened);
        REPORT(opened ? QStringLiteral("Port was not open but could be reopened!")
                      : QStringLiteral("Port was not open and could not be reopened!"));
        inCorrectState = opened;
    }
    for (const QString& error : pVirtualPort->PortErrors())
        ENTER(error);

    if (inCorrectState) {
        ENTER(QStringLiteral("Port is in correct state"));
        if (pVirtualPort->IsOpen())
            SerialConnectedActions();
        else
            SerialDisconnectedActions();
        return true;
    }
    REPORT(QStringLiteral("Port is not in correct state"));
    // The port stayed open after a failed close. Returning true stops the retries, and neither set
    // of actions runs.
    if (pVirtualPort->IsOpen())
        return true;
    SetIndicator(kRed);
    REPORT(QStringLiteral("Port is not open, cannot do anything about it"));
    return false;
}

bool MainWindow::ConnectUsb()
{
    const bool offline = pSettings->IsOffline();
    emit sig_UpdateOffline(offline);
    // Offline, the device is never opened, so isConnected decides which way the toggle goes. Close
    // is taken as successful, and the link is reported as down.
    if (pLibUsbPort->IsOpened() || (offline && isConnected)) {
        pLibUsbPort->Close();
        emit sig_connected(false);
        REPORT(QStringLiteral("LibUsbPort was open but could be closed!"));
    } else {
        // Offline counts as opened without touching the device.
        const bool opened = offline || pLibUsbPort->OpenDefault();
        emit sig_connected(opened);
        if (!opened) {
            REPORT(QStringLiteral("LibUsbPort was not open and could not be reopened!"));
            REPORT(QStringLiteral("LibUsbPort is not in correct state"));
            if (pLibUsbPort->IsOpened())
                return true;
            REPORT(QStringLiteral("LibUsbPort is not open, cannot do anything about it"));
            return false;
        }
        REPORT(QStringLiteral("LibUsbPort was not open but could be reopened!"));
    }
    ENTER(QStringLiteral("LibUsbPort is in correct state"));
    if (pLibUsbPort->IsOpened() || (offline && isConnected)) {
        UsbConnectedActions();
    } else {
        pGuiUpdate->EnableLoop(false);
        qDebug() << "Disconnected";
    }
    return true;
}

void MainWindow::SerialConnectedActions()
{
    pGuiUpdate->EnableLoop(true);
    // The threads are started only when they are not running, so a repeated connect neither
    // restarts them nor starts one twice. linkState 2 is the value procSignalStatus needs before
    // it reports a line error.
    if (!pVComMan->isRunning())
        pVComMan->start();
    if (!pGuiUpdate->isRunning())
        pGuiUpdate->start();
    SetIndicator(pSettings->IsOffline() ? kSimulated : kGreen);
    ui->pushButtonConnect->hide();
    linkState = 2;
    emit sig_DeviceStatusCode(2);
    emit sig_CommRunning(true);
    LOG(QStringLiteral("Device connected"));
}

void MainWindow::SerialDisconnectedActions()
{
    pGuiUpdate->EnableLoop(false);
    qDebug() << "Disconnected";
    SetIndicator(kRed);
    linkState = 1;
    emit sig_DeviceStatusCode(1);
    emit sig_CommRunning(false);
    LOG(QStringLiteral("Device disconnected"));
}

// Same as the serial actions except for the indicator. It hides no button and sets no colour, so
// the link colour on USB comes only from ShowLinkState.
void MainWindow::UsbConnectedActions()
{
    pGuiUpdate->EnableLoop(true);
    if (!pVComMan->isRunning())
        pVComMan->start();
    if (!pGuiUpdate->isRunning())
        pGuiUpdate->start();
    linkState = 2;
    emit sig_DeviceStatusCode(2);
    emit sig_CommRunning(true);
    LOG(QStringLiteral("Device connected"));
}

// ---- link display ---------------------------------------------------------------

void MainWindow::ShowLinkState(bool connected)
{
    // Simulated applies only to a live link in offline mode. Clearing the tool tip drops the retry
    // or cancel hint left by the connect timer.
    const bool simulated = connected && pSettings->IsOffline();
    ui->pushButtonConnect->setText(connected ? tr("Disconnect") : tr("Connect"));
    ui->pushButtonConnect->setToolTip(QString());
    SetIndicator(connected ? (simulated ? kSimulated : kGreen) : kRed);
    ui->graphicsViewConnection->setToolTip(simulated ? tr("Connected to the simulated controller (offline mode)")
                                                     : QString());
    setWindowTitle(simulated ? formTitle + QStringLiteral(" - ") + tr("simulated controller (offline mode)")
                             : formTitle);
}

void MainWindow::procConnected(bool state)
{
    // isConnected is written before ShowCalibrationButtons, because that function reads it to
    // decide whether any button is enabled.
    ShowLinkState(state);
    isConnected = state;
    ShowCalibrationButtons();
}

// ---- reply watchdog -----------------------------------------------------------------

void MainWindow::procStartTimer(bool start, int time)
{
    // start(time) also sets the interval. A later start() without an argument, as in
    // procSetTimerStatus, reuses the last value, for example the 100 ms set when a port is lost.
    if (start)
        pTimer->start(time);
    else
        pTimer->stop();
}

void MainWindow::procTimer()
{
    // During a download, an expiry only signals bootloader mode. The timer keeps running, so the
    // signal repeats at each interval.
    if (downloadInProgress) {
        emit sig_Bootloadermode();
        return;
    }
    qDebug() << "pTimer released";
    // While held, an expiry is ignored and the timer is left running.
    if (pTimerHold) {
        qDebug() << "pTimer release ignored";
        return;
    }
    pTimer->stop();
    // With an unknown kind, the watchdog stops and the link is left as it is.
    const QString kind = PortType();
    if (kind == QLatin1String("VCom"))
        TakeLinkDown(true);
    else if (kind == QLatin1String("LibUsb"))
        TakeLinkDown(false);
}

// The link goes down after a reply time-out, a port that failed under it, or
// a hard read failure of the manager.
void MainWindow::TakeLinkDown(bool serial)
{
    // A serial link is taken down without replacing anything. The manager is unpaused and left
    // running on the same port object, and sig_TryConnect asks for a new attempt.
    if (serial) {
        pVirtualPort->SetFrameSeen();
        // A port that failed under the link and could not be reopened is closed
        // already; the window must not go on showing a live link over it.
        if (!pVirtualPort->IsOpen() && !isConnected)
            return;
        if (pVirtualPort->IsOpen()) {
            if (pVirtualPort->Close())
                emit sig_connected(false);
        } else {
            emit sig_connected(false);
        }
        emit sig_DeviceStatusCode(3);
        LOG(QStringLiteral("Device disconnected (timeout)"));
        qDebug() << "Device disconnected (timeout)";
        for (const QString& error : pVirtualPort->PortErrors())
            ENTER(error);
        emit sig_DeviceStatusUpdate();
        linkState = 1;
        pVComMan->Pause(false);
        ui->pushButtonConnect->show();
        ENTER(QStringLiteral("Trying to restart port"));
        emit sig_TryConnect();
        qDebug() << "Trying to reconnect to port...";
        return;
    }

    // On USB the channel is always closed and the link always reported down, unless it was already
    // closed while disconnected.
    pLibUsbPort->SetReplySeen();
    if (!pLibUsbPort->IsOpened() && !isConnected)
        return;
    pLibUsbPort->Close();
    emit sig_connected(false);
    emit sig_DeviceStatusCode(3);
    LOG(QStringLiteral("Device disconnected (timeout)"));
    qDebug() << "Device disconnected (timeout)";
    emit sig_DeviceStatusUpdate();
    linkState = 1;
    pVComMan->Pause(true);
    ENTER(QStringLiteral("Trying to restart LibUsbPort"));
    emit sig_TryConnect();
    qDebug() << "Trying to reconnect to port...";
    ui->pushButtonConnect->show();
    // The manager thread may be inside a read on the channel: stop it before
    // the channel is replaced. The manager and the refresh thread are made
    // anew for the new channel; comparing pointers would not do, as the new
    // channel may well get the old one's address.
    StopManager();
    delete pVComMan;
    pVComMan = nullptr;
    StopGuiUpdate();
    delete pGuiUpdate;
    pGuiUpdate = nullptr;
    delete pLibUsbPort;
    pLibUsbPort = nullptr;
    CreateUsbChannel();
    CreateGuiUpdate();
    pGuiUpdate->start();
    CreateManager();
}

void MainWindow::procSetTimerStatus(int status)
{
    // Status 1 holds the watchdog and pauses the manager. Status 0 resumes the manager and
    // restarts the watchdog with its last interval. Any other value changes nothing.
    if (status == 1) {
        pTimer->stop();
        pTimerHold = true;
        pVComMan->Pause(true);
        qDebug() << "procSetTimerStatus true";
    } else if (status == 0) {
        pVComMan->Pause(false);
        qDebug() << "procSetTimerStatus false";
        pTimer->start();
        pTimerHold = false;
    }
}

// ---- lost ports and line errors -------------------------------------------------------

void MainWindow::procEnumerationChanged(QStringList portlist)
{
    if (PortType() != QLatin1String("VCom"))
        return;
    qDebug() << "Serial port enumeration changed!";
    // Offline there is no real port that could disappear.
    if (pSettings->IsOffline())
        return;
    if (pVirtualPort->IsOpen() && !serialPortPresent(pVirtualPort->portName, portlist)) {
        // A lost port is handled by the ordinary timeout path. The watchdog fires about 100 ms
        // later, and procTimer takes the link down.
        procStartTimer(true, 100);
        qDebug() << "Serial port has been lost!";
    }
}

void MainWindow::procPortLost()
{
    // Only a live serial link reacts; a report while disconnected is dropped.
    if (PortType() != QLatin1String("VCom") || !isConnected)
        return;
    procStartTimer(true, 100);
    qDebug() << "Serial port has been lost!";
}

void MainWindow::procSignalStatus(QString status, QDateTime dt, bool line_error, int line_error_value)
{
    Q_UNUSED(status);
    Q_UNUSED(dt);
    // Only the first line error of a live link is reported. linkState then becomes 3, and later
    // errors are ignored until a connect sets it back to 2. For example, value 4 logs "ERROR!
    // Serial Line Error: 4 (ParityError)", and value 20 logs "(?)".
    if (!line_error || linkState != 2)
        return;
    linkState = 3;
    emit sig_DeviceStatusCode(3);
    const bool known = line_error_value >= 0 && line_error_value < int(std::size(kLineErrorNames));
    const QString text = QString::asprintf("ERROR! Serial Line Error: %i (", line_error_value) +
                         QString::fromLatin1(known ? kLineErrorNames[line_error_value] : "?") + QLatin1Char(')');
    ENTER(text);
}

// ---- reports of destroyed objects and unused signals -----------------------------------

void MainWindow::procDestroyedVirtualPort()
{
    qDebug() << "VirtualPort destroyed";
    // The log is written only while pLog is set.
    if (pLog)
        LOG(QStringLiteral("VirtualPort destroyed"));
}

void MainWindow::procDestroyedLibUsbPort()
{
    qDebug() << "LibUsbPort destroyed";
    if (pLog)
        LOG(QStringLiteral("LibUsbPort destroyed"));
}

void MainWindow::procDestroyedGuiUpdate()
{
    qDebug() << "GUI update destroyed";
    if (pLog)
        LOG(QStringLiteral("GUI update destroyed"));
}

void MainWindow::procDeviceStatusCode(int code)
{
    Q_UNUSED(code);
}

void MainWindow::procpTimerExpired() {}

// A hard read failure ended the manager's cycle: the link is gone.
// This runs inside the manager's own signal delivery, and taking a USB link
// down replaces the manager: do it once that delivery has returned.
void MainWindow::procVComManTerminateError()
{
    // Because the call is queued, the lambda runs after the manager's signal delivery has
    // returned. It checks isConnected and pVComMan again at that point, since an earlier teardown
    // may have changed them. The manager's mode decides whether the serial or the USB path is
    // taken.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!isConnected || !pVComMan)
                return;
            TakeLinkDown(pVComMan->Mode() != VComManagerThread::UsbMode);
        },
        Qt::QueuedConnection);
}

void MainWindow::procVComManError() {}

void MainWindow::procMsgLog(int direction, int id, int cnt)
{
    Q_UNUSED(direction);
    Q_UNUSED(id);
    Q_UNUSED(cnt);
}
