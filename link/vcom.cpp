/*
 * Serial link to the controller over a QSerialPort. OpenPort applies the line parameters from the
 * "VCom" settings group and clears any earlier input. Received bytes go through the cutter; each
 * whole frame stops the reply timer, is kept as lastFrame and is pushed whole into the RxRing that
 * the manager thread drains. Transmits clear frameValid and may start the reply timer. Port errors
 * are copied into an atomic for the GUI refresh thread, and a lost port is closed and reopened
 * once from the event loop. A device watcher keeps a sorted port list, and offline mode makes
 * opening, closing and sending succeed without touching hardware.
 */
#include "link/vcom.h"

#include "app/sessionlog.h"

#include "settings/settingsmanager.h"

#include <QDebug>
#include <QFile>
#include <QSerialPortInfo>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

// Settings group from which ApplySerialOptions reads every line parameter.
const char* const GROUP = "VCom";

// Builds the text for the refused-settings log line, e.g. {"9600 baud", "Odd"} gives ("9600 baud",
// "Odd").
QString quotedList(const QStringList& texts)
{
    QStringList quoted;
    for (const QString& t : texts)
        quoted << QLatin1Char('"') + t + QLatin1Char('"');
    return QLatin1Char('(') + quoted.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// A bare name such as "ttyUSB0" becomes "/dev/ttyUSB0"; a name that already starts with '/' is
// kept as it is.
QString systemLocation(const QString& name)
{
    return name.startsWith(QLatin1Char('/')) ? name : QStringLiteral("/dev/") + name;
}

} // namespace

// Finds the group that owns the device file and turns it into advice. The gid is resolved with
// getgrgid_r, and the number is used when that fails. If stat fails the group stays empty, and the
// dialout advice is given.
QString permissionHint(const QString& devicePath)
{
    QString group;
    struct stat st;
    if (::stat(QFile::encodeName(devicePath).constData(), &st) == 0) {
        // sysconf may report no limit (-1), and then a 16384-byte buffer is used; an ERANGE from a
        // too-small buffer falls back to the numeric gid.
        long size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
        std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
        struct group entry;
        struct group* found = nullptr;
        if (::getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
            group = QString::fromLocal8Bit(found->gr_name);
        else
            group = QString::number(st.st_gid);
    }
    // A root-owned node cannot be fixed by group membership, so a udev rule is suggested instead.
    if (group.isEmpty() || group == QLatin1String("root"))
        return QStringLiteral("Permission denied on %1: the device is not open to users; add a udev rule "
                              "that gives it to the group dialout, and make the user a member of dialout "
                              "(sudo usermod -aG dialout $USER, then log in again)")
            .arg(devicePath);
    return QStringLiteral("Permission denied on %1: the device belongs to the group %2; make the user a "
                          "member of it (sudo usermod -aG %2 $USER, then log in again)")
        .arg(devicePath, group);
}

// Default enumerator; QSerialPortInfo gives short names, which is why systemLocation adds the
// /dev/ prefix.
QStringList VCom::SystemPortNames()
{
    QStringList names;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : ports)
        names << info.portName();
    return names;
}

// The clock starts before any data can arrive, because the cutter is fed times measured from it. A
// null enumerator falls back to the system one. ApplySerialOptions returns at once here, since the
// port is not open yet.
VCom::VCom(SettingsManager* settingsStore, PortEnumerator enumerate)
    : settings(settingsStore), enumeratePorts(std::move(enumerate))
{
    if (!enumeratePorts)
        enumeratePorts = &VCom::SystemPortNames;
    receiveClock.start();
    initEnumerator();
    CreatePort();
    ApplySerialOptions();
}

VCom::~VCom()
{
    // The watcher is disabled before deletion so that no change notification arrives during
    // teardown; the port is a child of this object.
    if (watcher) {
        watcher->SetEnabled(false);
        delete watcher;
        watcher = nullptr;
    }
    ClosePort();
}

void VCom::SetPortEnumerator(PortEnumerator enumerate)
{
    // Passing a null enumerator restores the system one.
    enumeratePorts = enumerate ? std::move(enumerate) : PortEnumerator(&VCom::SystemPortNames);
}

bool VCom::offline() const
{
    // Without a settings manager the link counts as online.
    return settings && settings->IsOffline();
}

void VCom::log(const QString& text, int line)
{
    emit sig_Log(text, line, QString::fromUtf8(SessionLog::sourceBaseName(__FILE__)));
}

// ---------------------------------------------------------------- port

void VCom::CreatePort()
{
    // Idempotent. readyRead is queued, so the receive slot runs from the event loop rather than
    // inside the port's own notification.
    if (port)
        return;
    port = new QSerialPort(this);
    connect(port, &QSerialPort::readyRead, this, &VCom::procSerialDataReceive, Qt::QueuedConnection);
    connect(port, &QSerialPort::errorOccurred, this, &VCom::procExceptionInSerial);
    connect(port, &QSerialPort::bytesWritten, this, &VCom::procBytesWritten);
    connect(port, &QSerialPort::aboutToClose, this, &VCom::procAboutToClose);
}

bool VCom::OpenPort(const QString& name)
{
    // A new open starts with no reply timer counted as running.
    timerRunning = false;
    if (offline()) {
        // Offline, only the name is recorded and success is reported without opening anything.
        portName = name;
        return true;
    }
    if (!port)
        return false;
    try {
        if (port->isOpen())
            port->close();
        else
            qDebug() << "Device is not open!";
        portName = name;
        port->setPortName(name);
        // A fresh connection gets one automatic reopen again if it is lost.
        reopenSpent = false;
        // Options are applied only once the port is open; startNewConnection then drops whatever
        // was received before.
        if (port->open(QIODevice::ReadWrite)) {
            ApplySerialOptions();
            startNewConnection();
        } else if (port->error() == QSerialPort::PermissionError) {
            const QString hint = permissionHint(systemLocation(name));
            qWarning().noquote() << hint;
            log(hint, __LINE__);
        }
    } catch (...) {
    }
    // The result is the real state of the port, including after a caught exception.
    return port->isOpen();
}

// A new connection: nothing received before it may reach the manager.
void VCom::startNewConnection()
{
    // The OS input buffer, the ring (emptied by the consumer at its next access), the cutter, the
    // stored line error and the ring-full report are all reset, so stale bytes or errors never
    // cross into the new connection.
    port->clear(QSerialPort::Input);
    ring.DiscardPending();
    reportCutEvents(cutter.Reset(), __LINE__);
    lineError.store(QSerialPort::NoError);
    ringFullReported = false;
    timerRunning = false;
}

// Each setting is parsed, and it is written to the port only when it differs from the current
// value. Any text that does not parse or cannot be set is collected and logged once.
void VCom::ApplySerialOptions()
{
    if (!port || !port->isOpen() || offline() || !settings)
        return;
    try {
        QStringList refused;
        auto value = [this](const char* key) {
            return settings->GetValue(QLatin1String(GROUP), QLatin1String(key), QString());
        };

        const QString baudText = value("Baudrate");
        bool ok = false;
        // The unit suffix is stripped: "115200 baud" gives 115200, while an empty or non-numeric
        // text fails toInt and is refused.
        const int baud = QString(baudText).remove(QStringLiteral(" baud")).toInt(&ok);
        if (!ok || baud <= 0)
            refused << baudText;
        else if (port->baudRate(QSerialPort::Input) != baud || port->baudRate(QSerialPort::Output) != baud) {
            if (!port->setBaudRate(baud, QSerialPort::AllDirections))
                refused << baudText;
        }

        const QString dataText = value("Databits");
        // "8 bit" gives 8; only 5 to 8 are accepted, which are cast straight to
        // QSerialPort::DataBits.
        const int bits = QString(dataText).remove(QStringLiteral(" bit")).toInt(&ok);
        if (!ok || bits < 5 || bits > 8)
            refused << dataText;
        else if (port->dataBits() != bits && !port->setDataBits(QSerialPort::DataBits(bits)))
            refused << dataText;

        const QString parityText = value("Parity");
        QSerialPort::Parity parity = QSerialPort::UnknownParity;
        // The comparisons are exact and case-sensitive; any other text leaves UnknownParity and is
        // refused.
        if (parityText == QLatin1String("None"))
            parity = QSerialPort::NoParity;
        else if (parityText == QLatin1String("Odd"))
            parity = QSerialPort::OddParity;
        else if (parityText == QLatin1String("Even"))
            parity = QSerialPort::EvenParity;
        else if (parityText == QLatin1String("Space"))
            parity = QSerialPort::SpaceParity;
        else if (parityText == QLatin1String("Mark"))
            parity = QSerialPort::MarkParity;
        if (parity == QSerialPort::UnknownParity)
            refused << parityText;
        else if (port->parity() != parity && !port->setParity(parity))
            refused << parityText;

        // Only whole stop bits: "1.5" is offered by the dialog but a serial
        // line here cannot do it (it would silently become one stop bit).
        const QString stopText = value("Stopbits");
        QSerialPort::StopBits stop = QSerialPort::UnknownStopBits;
        // Any other text, "1.5" included, stays UnknownStopBits and is refused.
        if (stopText == QLatin1String("1"))
            stop = QSerialPort::OneStop;
        else if (stopText == QLatin1String("2"))
            stop = QSerialPort::TwoStop;
        if (stop == QSerialPort::UnknownStopBits)
            refused << stopText;
        else if (port->stopBits() != stop && !port->setStopBits(stop))
            refused << stopText;

        const QString flowText = value("FlowControl");
        QSerialPort::FlowControl flow = QSerialPort::UnknownFlowControl;
        if (flowText == QLatin1String("Disable"))
            flow = QSerialPort::NoFlowControl;
        else if (flowText == QLatin1String("Xon/Xoff"))
            flow = QSerialPort::SoftwareControl;
        else if (flowText == QLatin1String("Hardware"))
            flow = QSerialPort::HardwareControl;
        if (flow == QSerialPort::UnknownFlowControl)
            refused << flowText;
        else if (port->flowControl() != flow && !port->setFlowControl(flow))
            refused << flowText;
        // The warning is given whenever the setting asks for Xon/Xoff, even if setting it failed.
        if (flow == QSerialPort::SoftwareControl) {
            const QString warning = QStringLiteral(
                "Warning: flow control Xon/Xoff swallows the bytes 0x11 and 0x13 of the replies "
                "(0x11 is the length byte of every parameter reply); choose \"Disable\"");
            qWarning().noquote() << warning;
            log(warning, __LINE__);
        }

        if (!refused.isEmpty()) {
            const QString line = QStringLiteral("Could not initialise: ") + quotedList(refused);
            qDebug().noquote() << line;
            log(line, __LINE__);
        }
    } catch (...) {
    }
}

bool VCom::IsOpen() const
{
    // Offline, the link always counts as open.
    if (offline())
        return true;
    return port && port->isOpen();
}

bool VCom::Close()
{
    timerRunning = false;
    if (offline())
        return true;
    if (!port)
        return false;
    if (port->isOpen())
        port->close();
    // Clearing the atomic copy keeps the refresh thread from reporting an error of the closed
    // port.
    lineError.store(QSerialPort::NoError);
    // True once the port is closed, including when it was never open.
    return !port->isOpen();
}

void VCom::ClosePort()
{
    // Like Close but without a result; used by the destructor.
    timerRunning = false;
    if (offline())
        return;
    if (port && port->isOpen())
        port->close();
    lineError.store(QSerialPort::NoError);
}

// Called by the GUI refresh thread: reads only the atomic copy of the port's
// error, never the port itself.
bool VCom::CheckLineError()
{
    // Holds a QSerialPort::SerialPortError value stored by procExceptionInSerial.
    const int code = lineError.load();
    if (code == QSerialPort::NoError)
        return false;
    emit sig_SignalStatus(QStringLiteral("LineError"), QDateTime::currentDateTime(), true, code);
    return true;
}

QStringList VCom::PortErrors()
{
    QStringList errors;
    // The atomic copy is cleared even when the port reports no error. The port's own error is
    // cleared after its text is taken, so each error is reported once.
    lineError.store(QSerialPort::NoError);
    // A port without an error has nothing to report (its text would read "Unknown error").
    if (!port || port->error() == QSerialPort::NoError)
        return errors;
    errors << port->errorString();
    port->clearError();
    return errors;
}

QStringList VCom::PortList() const
{
    // The list as stored and sorted by Enumerate.
    return portList;
}

void VCom::SetFrameSeen()
{
    // frameValid is set only here and by the ASCII receive path, never by storeFrame, and each
    // transmit clears it.
    frameValid = true;
}

bool VCom::GetFrame(uint8_t* destination)
{
    // The whole lastFrame buffer is copied, so the destination must hold sizeof lastFrame bytes.
    if (!frameValid || !destination)
        return false;
    std::memcpy(destination, lastFrame, sizeof lastFrame);
    return true;
}

void VCom::SetBootLoaderSent()
{
    // Consumed by procBytesWritten on the next bytesWritten signal.
    bootLoaderSent.store(true);
}

bool VCom::RingEmpty()
{
    // The ring calls below are the consumer side of RxRing and belong to the single reading
    // thread.
    return ring.Empty();
}

int VCom::RingCount()
{
    return ring.Count();
}

bool VCom::RingPop(uint8_t* byte)
{
    return ring.Pop(byte);
}

int VCom::currentErrorCode() const
{
    // Unlike CheckLineError, this reads the port itself.
    return port ? int(port->error()) : int(QSerialPort::NoError);
}

// ---------------------------------------------------------------- receive

void VCom::procSerialDataReceive()
{
    if (!port || !port->isOpen()) {
        // A readyRead queued before a close can arrive here after the port has gone.
        log(QStringLiteral("Serial port not available"), __LINE__);
        qDebug() << "VCOM: RX serial port not available error";
        return;
    }
    if (port->bytesAvailable() <= 0)
        return;
    const QByteArray bytes = port->readAll();
    if (bytes.isEmpty())
        return;
    // Any data re-arms the single automatic reopen in procPortLost.
    reopenSpent = false;  // the link carries data again
    handleReceived(bytes);
}

void VCom::InjectReceived(const QByteArray& bytes)
{
    if (!bytes.isEmpty())
        handleReceived(bytes);
}

void VCom::handleReceived(const QByteArray& bytes)
{
    // The cutter receives the bytes with the time since construction and returns complete frames
    // plus events to report.
    const CutResult cut = cutter.Feed(bytes, receiveClock.elapsed());
    reportCutEvents(cut.events, __LINE__);
    // Only a whole frame answers: noise or a trickle of bytes must not keep a
    // link up that delivers nothing (a reply cut over two reads stops it with
    // its second part).
    if (!cut.frames.isEmpty()) {
        emit sig_StartTimer(false, 0);
        timerRunning = false;
    }
    // Frames are stored in order, so lastFrame ends up holding the last one of this read.
    for (const QByteArray& frame : cut.frames)
        storeFrame(frame);
}

void VCom::reportCutEvents(const QVector<CutEvent>& events, int line)
{
    for (const CutEvent& event : events) {
        const QString text = event.LogText();
        // Events with empty log text still print their debug lines.
        if (!text.isEmpty())
            log(text, line);
        const QStringList lines = event.DebugLines();
        for (const QString& l : lines)
            qDebug().noquote() << l;
    }
}

void VCom::storeFrame(const QByteArray& frame)
{
    // Zeroing first keeps a shorter frame from inheriting the tail of the previous one. A longer
    // frame is truncated in lastFrame but pushed whole into the ring.
    std::memset(lastFrame, 0, sizeof lastFrame);
    std::memcpy(lastFrame, frame.constData(), size_t(qMin(frame.size(), int(sizeof lastFrame))));
    pushToRing(frame);
}

// Whole or nothing: a truncated frame in the ring would corrupt the next one.
void VCom::pushToRing(const QByteArray& bytes)
{
    if (ring.Push(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size())) {
        // A successful push re-arms the one-time ring-full log.
        ringFullReported = false;
        return;
    }
    // Only the first failure after a success reaches the session log; every drop is printed. For
    // example, a 64-byte frame with 40 bytes free is dropped entirely.
    if (!ringFullReported) {
        ringFullReported = true;
        log(QStringLiteral("Rx_Circular_Buffer is full"), __LINE__);
        qDebug() << "Rx_Circular_Buffer is full";
    }
    qDebug().noquote() << QStringLiteral("VCOM: RX %1 bytes dropped, ring full (%2 bytes free)")
                              .arg(bytes.size())
                              .arg(ring.Free());
}

// ---------------------------------------------------------------- transmit

bool VCom::procSerialDataTransfer(QByteArray data, bool start_timer)
{
    // Offline, sending reports success without writing.
    if (offline())
        return true;
    if (!port || !port->isOpen()) {
        qDebug() << "VCOM: TX serial port not open, frame not sent";
        return false;
    }
    try {
        if (!port->isWritable()) {
            qDebug() << "VCOM: TX serial port not writeable";
            return true;
        }
        bool result = true;
        // A failed write still clears frameValid and may start the timer.
        if (port->write(data) == -1) {
            emit sig_TxWriteError();
            qDebug() << "VCOM: TX write error";
            result = false;
        }
        // Clearing it keeps GetFrame from returning a reply that belongs to an earlier request.
        frameValid = false;
        // The 2000 ms reply timer is started at most once, until a whole frame, a close or a loss
        // clears timerRunning.
        if (start_timer && !timerRunning) {
            emit sig_StartTimer(true, 2000);
            timerRunning = true;
        }
        return result;
    } catch (...) {
        qDebug() << "Ooops! Could not access serial port when writing!";
        return false;
    }
}

bool VCom::procSerialDataTransfer(QByteArray data, bool start_timer, int expected_lines)
{
    // The line-counted state is reset for this transmission and is read by
    // procSerialDataReceiveASCII.
    countedLines = 0;
    expectedLines = expected_lines;
    waitingForLines = true;
    if (port && port->isOpen()) {
        QString line = QStringLiteral("TX OUT:\nHex: ") + hexBytes(data) + QStringLiteral("\nASCII: '");
        // qstrnlen stops at the first zero byte, so a binary frame shows only its leading text in
        // the ASCII part.
        line += QString::fromLatin1(data.constData(), int(qstrnlen(data.constData(), uint(data.size()))));
        line += QLatin1Char('\'');
        qDebug().noquote() << line;
    }
    // Restarted so the receive log can print the time since this transmission.
    lastTransmission.restart();
    return procSerialDataTransfer(data, start_timer);
}

bool VCom::procSerialDataTransfer(QByteArray data, bool start_timer, bool skip_exp_lines)
{
    // The flag stays as given here until this overload is called again; the expected count becomes
    // 0.
    skipExpectedLines = skip_exp_lines;
    return procSerialDataTransfer(data, start_timer, 0);
}

void VCom::procSerialDataReceiveASCII()
{
    if (!port || !port->isOpen())
        return;
    const QByteArray bytes = port->readAll();
    // Chunks that arrive while neither waiting nor skipping are read and discarded.
    if (bytes.isEmpty() || !(waitingForLines || skipExpectedLines))
        return;
    pushToRing(bytes);
    emit sig_StartTimer(false, 0);
    timerRunning = false;
    // Lines are counted across chunks. For example, expecting 3, the chunk "a\nb" gives 1 and then
    // "\nc\n" gives 3, so the frame becomes valid and waiting ends.
    countedLines += bytes.count('\n');
    if (skipExpectedLines) {
        // In skip mode every chunk marks a frame valid, and waiting is not ended.
        frameValid = true;
    } else if (countedLines >= expectedLines) {
        frameValid = true;
        waitingForLines = false;
    }
    // Shows 0 ms when nothing has been transmitted yet.
    const qint64 elapsed = lastTransmission.isValid() ? lastTransmission.elapsed() : 0;
    QString line = QString::asprintf("RX IN: %i ms\nHex: ", int(elapsed)) + hexBytes(bytes) + QStringLiteral("\nASCII: '");
    line += QString::fromLatin1(bytes) + QLatin1Char('\'');
    qDebug().noquote() << line;
}

void VCom::procBytesWritten(qint64)
{
    // exchange makes the signal fire once per SetBootLoaderSent, on the first bytesWritten after
    // it.
    if (bootLoaderSent.exchange(false))
        emit sig_BootLoaderMode_Sent();
}

// ---------------------------------------------------------------- errors

void VCom::procExceptionInSerial(QSerialPort::SerialPortError error)
{
    // The error is stored before any filtering, so a NoError also clears what the refresh thread
    // sees.
    lineError.store(int(error));
    if (error == QSerialPort::NoError)
        return;
    // These errors are the ones that mean the device is gone or unreadable.
    const bool lost = error == QSerialPort::ResourceError || error == QSerialPort::ReadError;
    // A failing read repeats until the port is closed; one report is enough.
    if (lost && portLostPending)
        return;

    // ResourceError has no LineError status here; its own case and the port-lost path report it.
    if (error != QSerialPort::ResourceError)
        emit sig_SignalStatus(QStringLiteral("LineError"), QDateTime::currentDateTime(), true, int(error));

    const QString lineErrorText = QString::asprintf("Exception / LineError: %i", currentErrorCode());
    // Logs the numeric code, and raises the exception signal only for the errors marked true
    // below.
    auto report = [&](const char* name, bool exception) {
        qDebug().noquote() << QStringLiteral("Serial port error: ") + QLatin1String(name);
        log(lineErrorText, __LINE__);
        if (exception)
            emit sig_ComExceptionError();
    };

    switch (error) {
    // These errors are only recorded in lineError and logged nowhere else.
    case QSerialPort::NoError:
    case QSerialPort::TimeoutError:
    case QSerialPort::NotOpenError:
        break;
    case QSerialPort::DeviceNotFoundError:
        log(QStringLiteral("DeviceNotFoundError"), __LINE__);
        report("DeviceNotFoundError", true);
        break;
    case QSerialPort::PermissionError:
        report("PermissionError", false);
        break;
    case QSerialPort::OpenError:
        report("OpenError", false);
        break;
    case QSerialPort::ParityError:
        report("ParityError", true);
        break;
    case QSerialPort::FramingError:
        report("FramingError", true);
        break;
    case QSerialPort::BreakConditionError:
        report("BreakConditionError", false);
        break;
    case QSerialPort::WriteError:
        report("WriteError", true);
        break;
    case QSerialPort::ReadError:
        report("ReadError", true);
        break;
    case QSerialPort::ResourceError: {
        // The name and text are taken before the reopen path changes the port state.
        const QString name = portName;
        const QString errorText = port ? port->errorString() : QString();
        log(QStringLiteral("ResourceError: ") + name + QStringLiteral(" (") + errorText + QLatin1Char(')'),
            __LINE__);
        log(lineErrorText, __LINE__);
        qDebug().noquote() << QStringLiteral("Serial port error: ResourceError, ") + name +
                                  QStringLiteral(" not existing (") + errorText + QLatin1Char(')');
        emit sig_ComExceptionError();
        break;
    }
    case QSerialPort::UnsupportedOperationError:
        report("UnsupportedOperationError", false);
        break;
    case QSerialPort::UnknownError:
        report("UnknownError", true);
        break;
    }

    // Both lost kinds lead to a single queued close and reopen.
    if (lost)
        schedulePortLost();
}

// The port signals its errors from inside its own notifications, so the close
// and reopen run from the event loop, once per loss.
void VCom::schedulePortLost()
{
    // Together with the early return in procExceptionInSerial, this swallows repeated lost errors
    // until the queued call has run.
    if (portLostPending)
        return;
    portLostPending = true;
    // Queued, so the close happens after the port's current notification has returned.
    QMetaObject::invokeMethod(this, [this] { procPortLost(); }, Qt::QueuedConnection);
}

// A device that was unplugged or reset (or a terminal whose other side went
// away): close, then open once under the same name. The line parameters are
// not applied again; the connection control decides what follows. A second
// loss with no data received since the reopen is not reopened again, so a
// port that opens but cannot be read never makes this spin.
void VCom::procPortLost()
{
    // Cleared first, so a loss after this reopen can be scheduled again.
    portLostPending = false;
    timerRunning = false;
    if (!port || offline())
        return;
    if (port->isOpen())
        port->close();
    const QString quoted = QLatin1Char('"') + portName + QLatin1Char('"');
    // reopenSpent is still true only if no data arrived since the last reopen. Open, loss, reopen,
    // data, loss gives a second reopen; open, loss, reopen, loss with no data in between gives
    // sig_PortLost.
    if (reopenSpent) {
        const QString text = QStringLiteral("Port ") + quoted + QStringLiteral(" lost again, not reopened");
        qDebug().noquote() << text;
        log(text, __LINE__);
        emit sig_PortLost();
        return;
    }
    reopenSpent = true;
    // The reopen reuses the name already set on the port; startNewConnection clears stale input
    // and state.
    if (port->open(QIODevice::ReadWrite)) {
        startNewConnection();
        qDebug().noquote() << QStringLiteral("Reopened ") + quoted + QLatin1Char('!');
    } else {
        qDebug().noquote() << QStringLiteral("Could NOT reopen ") + quoted + QLatin1Char('!');
        // Closed for good: the connection control must take the link down.
        emit sig_PortLost();
    }
}

void VCom::procAboutToClose()
{
    log(QString::asprintf("About to close / LineError: %i", currentErrorCode()), __LINE__);
}

void VCom::procSignalStatus(QString status, QDateTime dt)
{
    // Outside statuses are forwarded as non-errors with code 0.
    emit sig_SignalStatus(status, dt, false, 0);
}

void VCom::procRingChanged(bool)
{
    // The modem line handlers below only log, each with the port's current error code.
    log(QString::asprintf("Ring Changed  / LineError: %i", currentErrorCode()), __LINE__);
}

void VCom::procDsrChanged(bool)
{
    log(QString::asprintf("DSR Changed / LineError: %i", currentErrorCode()), __LINE__);
}

void VCom::procCtsChanged(bool)
{
    log(QString::asprintf("CTS Changed / LineError: %i", currentErrorCode()), __LINE__);
}

// ---------------------------------------------------------------- port watcher

void VCom::initEnumerator()
{
    // Every port list, whatever its source, is stored and sorted through Enumerate.
    connect(this, &VCom::sig_portListChanged, this, &VCom::Enumerate);
    qDebug() << "Creating new notifier";
    watcher = new DeviceWatcher(this);
    // Without a source of device changes, the port list is not refreshed.
    if (!watcher->Start()) {
        qWarning() << "No source of device changes: the port list is not kept";
        delete watcher;
        watcher = nullptr;
        return;
    }
    connect(watcher, &DeviceWatcher::devicesMayHaveChanged, this, &VCom::_q_processWatcher);
    qDebug() << "Enabling notifier";
    watcher->SetEnabled(true);
    // Runs once at start so the list is filled without waiting for a change.
    _q_processWatcher();
}

void VCom::_q_processWatcher()
{
    log(QStringLiteral("_q_processWatcher"), __LINE__);
    // Emitted on every call, before it is known whether the list changed.
    emit sig_ComExceptionError();
    const QStringList ports = enumeratePorts();
    // Only a changed list is passed on; the comparison depends on order, so the same ports in
    // another order count as a change.
    if (ports == previousPorts)
        return;
    previousPorts = ports;
    emit sig_portListChanged(ports);
}

void VCom::Enumerate(QStringList serialPortList)
{
    portList = serialPortList;
    // Sorted case-sensitively, so "ttyS10" comes before "ttyS2".
    portList.sort(Qt::CaseSensitive);
    emit sig_EnumerationChanged(portList);
    qDebug() << "Available ports changed!";
}
