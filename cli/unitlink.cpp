/*
 * Drives one unit from the command line. open wires channel, offline peer and manager thread;
 * received frames reach procMessage, whose counters waitUntilKnown and the commands poll through
 * waitFor. The manager arms the reply watchdog via procWatchdog; its expiry or a lost port goes
 * through loseUnit, which ends every wait. close flushes, then stops the thread before deleting
 * the channel.
 */
#include "cli/unitlink.h"

#include "app/sessionlog.h"
#include "console/parametertable.h"
#include "link/vcom.h"
#include "protocol/vcommanagerthread.h"
#include "settings/settingsmanager.h"
#include "sim/offlinepeer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstring>

#define LINK_LOG(text) logEntry((text), __LINE__, QString::fromUtf8(SessionLog::sourceBaseName(__FILE__)))

namespace {

int payloadBytes(const MsgU_t& msg)
{
    // Payload bytes are the frame length minus the header, clamped to 0..MSGU_PAYLOAD_SIZE; a
    // length shorter than the header gives 0, so payload[0] is not read.
    return std::clamp(int(msg.length) - FRAME_HEADER_SIZE, 0, MSGU_PAYLOAD_SIZE);
}

} // namespace

UnitLink::UnitLink(SettingsManager* settings, SessionLog* log, QObject* parent)
    : QObject(parent), settings(settings), log(log)
{
    watchdog = new QTimer(this);
    watchdog->setSingleShot(true);
    connect(watchdog, &QTimer::timeout, this, [this] {
        loseUnit(tr("The unit did not answer within 2 seconds."), QStringLiteral("Device disconnected (timeout)"));
    });
}

UnitLink::~UnitLink()
{
    close();
}

bool UnitLink::offline() const
{
    return settings->IsOffline();
}

void UnitLink::logEntry(const QString& text, int line, const QString& file)
{
    if (log)
        log->logEntry(text, line, file);
}

bool UnitLink::open(const QString& portName)
{
    port = portName;
    channel = new VCom(settings);
    connect(channel, &VCom::sig_StartTimer, this, &UnitLink::procWatchdog);
    connect(channel, &VCom::sig_Log, this, &UnitLink::logEntry);
    connect(channel, &VCom::sig_PortLost, this, [this] {
        loseUnit(tr("The port %1 went away.").arg(port), QStringLiteral("Device disconnected (port lost)"));
    });
    // The peer is made in every run; it sees each frame the manager sends and its replies enter
    // the channel as received bytes.
    peer = new OfflinePeer(settings, this);
    connect(peer, &OfflinePeer::sig_ReplyBytes, channel, &VCom::InjectReceived);

    LINK_LOG(QStringLiteral("Opening port: ") + (offline() ? QString() : port));
    if (!channel->OpenPort(port)) {
        const QStringList reasons = channel->PortErrors();
        for (const QString& reason : reasons)
            LINK_LOG(reason);
        LINK_LOG(QStringLiteral("Port is not open, cannot do anything about it"));
        error = reasons.isEmpty() ? tr("Cannot open the port %1.").arg(port)
                                  : tr("Cannot open the port %1: %2.").arg(port, reasons.join(QStringLiteral("; ")));
        return false;
    }
    LINK_LOG(QStringLiteral("Port is in correct state"));

    int mode = VComManagerThread::SerialMode;
    pManager = new VComManagerThread(this, channel, &mode, settings);
    connect(pManager, &VComManagerThread::sig_NewRxMessage, this, &UnitLink::procMessage);
    connect(pManager, &VComManagerThread::sig_TxData, peer, &OfflinePeer::procFrameSent);
    pManager->procConnected(true);
    pManager->start();
    started = true;
    LINK_LOG(QStringLiteral("Device connected"));
    return true;
}

bool UnitLink::waitUntilKnown()
{
    // All three reports must arrive within 10 s; on timeout the unit is declared lost unless
    // something lost it already, keeping that first reason.
    if (waitFor([this] { return hasVersion() && hasParams() && hasStatus(); }, FirstReplyLimitMs))
        return true;
    if (!lost)
        loseUnit(tr("The unit on %1 did not report itself within %2 seconds.")
                     .arg(offline() ? tr("the simulated controller") : port)
                     .arg(FirstReplyLimitMs / 1000),
                 QStringLiteral("Device disconnected (timeout)"));
    return false;
}

bool UnitLink::flush()
{
    if (!pManager || lost)
        return false;
    if (!waitFor([this] { return pManager->QueuedMessages().isEmpty(); }, 5000))
        return false;
    // The turn after the last request brings a reply; then that request is on the line.
    const int seen = replies;
    return waitFor([this, seen] { return replies > seen; }, 3000);
}

void UnitLink::close()
{
    // Flushing only when the unit still answers spares a lost unit up to 8 more seconds of
    // waiting.
    if (started && !lost)
        flush();
    watchdog->stop();
    if (pManager) {
        // The thread is stopped and joined before the channel it uses is closed and deleted.
        pManager->RequestStop();
        pManager->wait();
        delete pManager;
        pManager = nullptr;
    }
    if (channel) {
        // Taken before Close, so the disconnect entry is written only for a port that was open and
        // not already logged as lost.
        const bool wasOpen = started && channel->IsOpen();
        channel->Close();
        delete channel;
        channel = nullptr;
        if (wasOpen && !lost)
            LINK_LOG(QStringLiteral("Device disconnected"));
    }
    started = false;
}

bool UnitLink::waitFor(const std::function<bool()>& done, int timeoutMs)
{
    // A condition already true, or a lost unit, returns without running a nested loop.
    if (done())
        return true;
    if (lost)
        return false;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer check;  // conditions change in slots of this thread; look after each batch of events
    connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || lost)
            loop.quit();
    });
    // A loss ends the loop at once instead of at the next 10 ms check.
    connect(this, &UnitLink::unitLost, &loop, &QEventLoop::quit);
    limit.start(timeoutMs);
    check.start(10);
    loop.exec();
    return done();
}

void UnitLink::procWatchdog(bool start, int time)
{
    if (start)
        watchdog->start(time);
    else
        watchdog->stop();
}

void UnitLink::loseUnit(const QString& reason, const QString& logText)
{
    // Only the first loss counts; later reasons neither replace error nor log or emit again.
    if (lost)
        return;
    lost = true;
    error = reason;
    watchdog->stop();
    LINK_LOG(logText);
    if (pManager)
        pManager->RequestStop();
    emit unitLost(reason);
}

void UnitLink::procMessage(MsgU_t msg)
{
    // Every frame counts as a reply, whatever its type; flush relies on that.
    ++replies;
    switch (msg.type) {
    case ID_VERSION:
        copyVersionRecord(versionFields, msg);
        ++versionReports;
        break;
    case ID_PARAM: {
        // The first payload byte selects the record: 2 is a full parameter image, any other value
        // with bit value 4 set is a write acknowledgement, e.g. 6; an empty payload reads as 0 and
        // counts as neither.
        const uint8_t kind = payloadBytes(msg) > 0 ? msg.payload[0] : 0;
        if (kind == 2) {
            deviceParams = parameterImageOf(msg);
            ++paramImages;
        } else if (kind & 4) {
            ++writeAcks;
        }
        break;
    }
    case ID_STATUS:
        lastStatus = StatusRecord::fromMessage(msg);
        ++statusReports;
        emit statusReceived(lastStatus);
        break;
    default:
        break;
    }
    if (pManager)
        pManager->procFinishedProcessing(0);
}
