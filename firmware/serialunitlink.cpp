/*
 * Gives the firmware transaction its view of the unit over a serial channel and a
 * VComManagerThread. Replies go from the manager into procReply(), which keeps the version,
 * parameter image, status and write count, then passes each reply on as reply(). One repeating
 * QTimer plays two roles. Normally it is the reply watchdog that takes the link down on silence;
 * between downloadStarted() and downloadEnded() it ticks every 500 ms to emit bootLoaderModeDue().
 * m_held and m_downloading decide when it may run.
 */
#include "firmware/serialunitlink.h"

#include "app/sessionlog.h"
#include "console/parametertable.h"
#include "protocol/vcommanagerthread.h"
#include "settings/settingsmanager.h"
#include "sim/offlinepeer.h"

#include <QFileInfo>
#include <QtDebug>
#include <algorithm>
#include <cstring>

namespace {

constexpr int kReplyLimitMs = 2000;
constexpr int kBootLoaderTickMs = 500;

// For example, "ttyACM0" becomes "/dev/ttyACM0", while a name that starts with '/' is kept as
// given.
QString devicePath(const QString& name)
{
    return name.startsWith(QLatin1Char('/')) ? name : QStringLiteral("/dev/") + name;
}

}  // namespace

#define LINK_LOG(text) log((text), __LINE__)

SerialUnitLink::SerialUnitLink(SettingsManager* settings, const QString& port, SessionLog* log, QObject* parent)
    : QObject(parent), m_settings(settings), m_log(log), m_port(port), m_channel(settings), m_mode(VComManagerThread::SerialMode)
{
    m_watchdog.setSingleShot(false);
    m_watchdog.setInterval(kReplyLimitMs);
    connect(&m_watchdog, &QTimer::timeout, this, &SerialUnitLink::procWatchdog);
    connect(&m_channel, &VCom::sig_StartTimer, this, &SerialUnitLink::procStartTimer);
    connect(&m_channel, &VCom::sig_Log, this, [this](QString text, int line, QString file) {
        if (m_log)
            m_log->logEntry(text, line, file);
    });
    connect(&m_channel, &VCom::sig_PortLost, this, [this] {
        // A lost port restarts the watchdog at 100 ms, so procWatchdog closes the link and emits
        // lost() promptly rather than after the reply limit.
        if (m_connected && !m_downloading)
            m_watchdog.start(100);
    });
    m_manager = std::make_unique<VComManagerThread>(nullptr, &m_channel, &m_mode, m_settings);
    connect(m_manager.get(), &VComManagerThread::sig_NewRxMessage, this, &SerialUnitLink::procReply);
    if (m_settings->IsOffline()) {
        m_peer = std::make_unique<OfflinePeer>(m_settings);
        // In offline mode, frames the manager sends go to the peer, and its reply bytes are fed
        // into the channel as if they had been received.
        connect(m_manager.get(), &VComManagerThread::sig_TxData, m_peer.get(), &OfflinePeer::procFrameSent);
        connect(m_peer.get(), &OfflinePeer::sig_ReplyBytes, &m_channel, &VCom::InjectReceived);
    }
}

SerialUnitLink::~SerialUnitLink()
{
    m_watchdog.stop();
    m_manager->RequestStop();
    m_manager->wait();
    // The manager is reset before closePort(), so closePort's null check skips procConnected on
    // it.
    m_manager.reset();
    closePort();
}

bool SerialUnitLink::open()
{
    m_openError.clear();
    if (m_connected)
        return true;
    if (m_port.isEmpty() && !m_peer) {
        m_openError = tr("No port is set.");
        return false;
    }
    LINK_LOG(QStringLiteral("Opening port: ") + (m_peer ? QString() : m_port));
    if (!m_channel.OpenPort(m_port)) {
        const QStringList errors = m_channel.PortErrors();
        for (const QString& error : errors)
            LINK_LOG(error);
        LINK_LOG(QStringLiteral("Port is not open, cannot do anything about it"));
        m_openError = errors.isEmpty() ? tr("The port %1 cannot be opened.").arg(m_port) : errors.join(QLatin1Char(' '));
        return false;
    }
    LINK_LOG(QStringLiteral("Port is in correct state"));
    LINK_LOG(QStringLiteral("Device connected"));
    m_connected = true;
    // Cleared so that unitReported() covers only what this connection has received.
    m_versionSeen = false;
    m_imageSeen = false;
    m_manager->procConnected(true);
    // The manager thread is started once and reused across reconnects. Pause(m_held) re-applies a
    // hold that was set while the port was closed.
    if (!m_manager->isRunning())
        m_manager->start();
    m_manager->Pause(m_held);
    return true;
}

QString SerialUnitLink::firmwareVersionText() const
{
    return m_versionSeen ? ::firmwareVersionText(m_version) : QString();
}

void SerialUnitLink::requestParams()
{
    m_manager->RequestParams();
}

int SerialUnitLink::dropQueuedWrites()
{
    return m_manager->DropQueuedWrites();
}

void SerialUnitLink::holdPolling(bool hold)
{
    m_held = hold;
    m_manager->Pause(hold);
    if (hold)
        m_watchdog.stop();
    else if (m_connected || m_downloading)
        m_watchdog.start();
}

void SerialUnitLink::sendBootLoaderCommand()
{
    m_manager->QueueMessage(makeMsgD(ID_STM_PROG));
}

void SerialUnitLink::downloadStarted()
{
    m_downloading = true;
    m_watchdog.setInterval(kBootLoaderTickMs);
    holdPolling(false);
}

void SerialUnitLink::downloadEnded()
{
    m_downloading = false;
    m_watchdog.setInterval(kReplyLimitMs);
}

void SerialUnitLink::writeParams(const QList<int>& ids, const param_t& params)
{
    // Counts the acknowledgements still due. procReply() counts down and sets -1 after it queues
    // the read-back.
    m_writesPending = ids.size();
    m_manager->SendParamsToDevice(ids, params);
}

void SerialUnitLink::takeOffline()
{
    m_watchdog.stop();
    closePort();
}

bool SerialUnitLink::reconnect()
{
    // An open is tried only when the peer is online or the device node exists again, so a port
    // still missing after the boot loader is not opened.
    if (m_peer)
        return m_peer->isOnLine() && open();
    return QFileInfo::exists(devicePath(m_port)) && open();
}

void SerialUnitLink::leaveDown()
{
    takeOffline();
}

void SerialUnitLink::log(const QString& text, int line)
{
    if (m_log)
        m_log->logEntry(text, line, QString::fromUtf8(SessionLog::sourceBaseName(__FILE__)));
}

void SerialUnitLink::closePort()
{
    if (m_channel.IsOpen())
        m_channel.Close();
    if (m_connected) {
        LINK_LOG(QStringLiteral("Device disconnected"));
        m_connected = false;
        if (m_manager)
            m_manager->procConnected(false);
    }
}

void SerialUnitLink::procStartTimer(bool start, int ms)
{
    // Manager timer requests are ignored while downloading, so they cannot stop the boot-loader
    // tick or change its interval.
    if (m_downloading)
        return;
    if (start && !m_held)
        m_watchdog.start(ms);
    else
        m_watchdog.stop();
}

void SerialUnitLink::procWatchdog()
{
    if (m_downloading) {
        emit bootLoaderModeDue();
        return;
    }
    m_watchdog.stop();
    if (!m_connected)
        return;
    qDebug() << "Device disconnected (timeout)";
    LINK_LOG(QStringLiteral("Device disconnected (timeout)"));
    closePort();
    emit lost();
}

void SerialUnitLink::procReply(MsgU_t msg)
{
    // The payload is the frame length less the header, clamped to 0..MSGU_PAYLOAD_SIZE. A frame
    // shorter than the header gives 0, and so kind 0.
    const int payload = std::clamp(int(msg.length) - FRAME_HEADER_SIZE, 0, MSGU_PAYLOAD_SIZE);
    switch (msg.type) {
    case ID_VERSION:
        copyVersionRecord(m_version, msg);
        m_versionSeen = true;
        break;
    case ID_PARAM: {
        const uint8_t kind = payload > 0 ? msg.payload[0] : 0;
        if (kind == 2) {
            m_params = parameterImageOf(msg);
            m_imageSeen = true;
        } else if (kind & 4) {
            // With three ids written, the acknowledgements take the count from 3 to 2, 1 and 0. At
            // 0 the read-back is queued and the count becomes -1, so writesAcknowledged() holds
            // and later acknowledgements change nothing.
            if (m_writesPending > 0)
                --m_writesPending;
            if (m_writesPending == 0) {
                m_manager->QueueMessage(makeParamRead());
                m_writesPending = -1;
            }
        }
        break;
    }
    case ID_STATUS:
        m_status = StatusRecord::fromMessage(msg);
        break;
    default:
        break;
    }
    // Emitted after the state is updated, so a receiver that calls deviceParams() or
    // statusRecord() sees this reply's values.
    emit reply(msg);
    m_manager->procFinishedProcessing(0);
}
