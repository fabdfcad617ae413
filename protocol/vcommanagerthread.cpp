#include "protocol/vcommanagerthread.h"

#include "app/sessionlog.h"
#include "link/frame.h"
#include "link/libusbinterface.h"
#include "link/vcom.h"
#include "settings/settingsmanager.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>
#include <QtDebug>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

std::atomic<int> VComManagerThread::idlePolls{0};

namespace {

constexpr int TurnSleepMs = 70;
constexpr int StartSleepMs = 50;
constexpr int GuardSleepMs = 5;
constexpr int GuardSleeps = 11;
constexpr int SlowParamDelayMs = 500;  // after a message with identifier 23
constexpr int SlowParamId = 23;
constexpr int UsbReceiveLimitMs = 1000;
constexpr int UsbReadSize = 256;
constexpr uint8_t AllSources = 0xFF;
constexpr uint32_t PauseAfterSending = 1;

// Parameter identifiers that carry the motor type.
bool isMotorTypeId(int id) { return id == 51 || id == 55; }

VComManagerThread::TxEntry entryOf(const MsgD_t& msg)
{
    VComManagerThread::TxEntry e;
    e.type = msg.type;
    std::memcpy(e.payload.data(), msg.payload, e.payload.size());
    return e;
}

} // namespace

VComManagerThread::VComManagerThread(QObject* parent, void* channel, int* modeNumber,
                                     SettingsManager* settingsStore)
    : QThread(parent),
      magic(reinterpret_cast<const char*>(FRAME_MAGIC), 4),
      mode(modeNumber ? *modeNumber : 0),
      settings(settingsStore)
{
    registerMessageTypes();
    std::memset(&txMessage, 0, sizeof txMessage);
    if (::pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) == 0) {
        wakeNotifier = new QSocketNotifier(wakePipe[0], QSocketNotifier::Read, this);
        connect(wakeNotifier, &QSocketNotifier::activated, this, &VComManagerThread::DrainOutbox);
    } else {
        wakePipe[0] = wakePipe[1] = -1;
        qWarning("VCOM Manager: no wake-up pipe (%s); signals go through the event queue", strerror(errno));
    }
    cmdHandler = settings ? settings->GetCmdHandler() : nullptr;
    if (!cmdHandler)
        qWarning("VCOM Manager has no command handler: nothing will be sent");

    if (mode == SerialMode && channel) {
        serialChannel = static_cast<VCom*>(channel);
        connect(serialChannel, &VCom::sig_SignalStatus, this, &VComManagerThread::procSignalStatusChange);
        connect(this, &VComManagerThread::sig_TxData, serialChannel,
                qOverload<QByteArray, bool>(&VCom::procSerialDataTransfer));
    } else if (mode == UsbMode && channel) {
        usbChannel = static_cast<libusbinterface*>(channel);
        connect(this, &VComManagerThread::sig_TxData, usbChannel, &libusbinterface::procSerialDataTransfer);
    } else {
        qWarning("VCOM Manager: no channel for kind %d", mode);
    }
    qDebug("VCOM Manager object created");
}

VComManagerThread::~VComManagerThread()
{
    // Destroying a running QThread aborts the program: end the cycle first.
    RequestStop();
    wait();
    {
        std::lock_guard<std::mutex> ended(runEndMutex);
    }
    {
        std::lock_guard<std::mutex> lock(outboxMutex);
        outbox.clear();
    }
    delete wakeNotifier;
    for (int fd : wakePipe)
        if (fd >= 0)
            ::close(fd);
}

void VComManagerThread::PostToGui(std::function<void()> emission)
{
    if (wakePipe[1] < 0) {
        emission();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(outboxMutex);
        outbox.push_back(std::move(emission));
    }
    // A full pipe already holds a wake-up that is still to be read.
    const char wake = 1;
    ssize_t written;
    do
        written = ::write(wakePipe[1], &wake, 1);
    while (written < 0 && errno == EINTR);
}

void VComManagerThread::DrainOutbox()
{
    char sink[64];
    while (::read(wakePipe[0], sink, sizeof sink) > 0) {
    }
    // One at a time, so a receiver that runs a nested event loop (and with it
    // this drain again) cannot reorder what follows. A receiver may also
    // delete the manager.
    const QPointer<VComManagerThread> self(this);
    for (;;) {
        std::function<void()> emission;
        {
            std::lock_guard<std::mutex> lock(outboxMutex);
            if (outbox.empty())
                return;
            emission = std::move(outbox.front());
            outbox.pop_front();
        }
        emission();
        if (!self)
            return;
    }
}

// ---- operations (GUI thread) ----

void VComManagerThread::AppendLocked(const MsgD_t& msg)
{
    queue.push_back(entryOf(msg));
}

void VComManagerThread::AppendParamWritesLocked(const QList<int>& ids, const param_t& params)
{
    for (int id : ids) {
        MsgD_t msg = makeMsgD(0);
        if (cmdHandler)
            cmdHandler->BuildParamWrite(id, params, &msg);
        if (msg.type == ID_PARAM && msg.payload[1] == 55)
            qDebug("Sending Motortype To Device; %i", int(readLeS32(msg.payload + 3)));
        AppendLocked(msg);
    }
}

int VComManagerThread::QueueMessage(MsgD_t msg)
{
    std::lock_guard<std::mutex> lock(queueMutex);
    AppendLocked(msg);
    return 0;
}

void VComManagerThread::SendParamsToDevice(QList<int> PID_updatelist, param_t params)
{
    std::lock_guard<std::mutex> lock(queueMutex);
    AppendParamWritesLocked(PID_updatelist, params);
}

// A motor change replaces what is waiting: polls and reads are asked again
// later anyway, and an older motor-type write would undo the new one. Other
// parameter writes and calibration commands still wait their turn, and a pause
// held by a dialog or the firmware update stays as it is. The queue lock keeps
// the cycle from taking an entry half-way.
void VComManagerThread::ForceParamsToDevice(QList<int> PID_updatelist, param_t params)
{
    std::lock_guard<std::mutex> lock(queueMutex);
    const bool motorTypeReplaced = std::any_of(PID_updatelist.cbegin(), PID_updatelist.cend(), isMotorTypeId);
    const auto superseded = [motorTypeReplaced](const TxEntry& e) {
        if (e.type == ID_STATUS)
            return true;
        if (e.type != ID_PARAM)
            return false;
        const uint8_t operation = e.payload[2];
        if (operation == PARAM_READ || operation == PARAM_READ_ALL)
            return true;
        return operation == PARAM_WRITE && motorTypeReplaced && isMotorTypeId(e.payload[1]);
    };
    const auto before = queue.size();
    queue.erase(std::remove_if(queue.begin(), queue.end(), superseded), queue.end());
    const auto dropped = before - queue.size();
    if (dropped > 0)
        qDebug("Forced parameter update: %d queued requests dropped", int(dropped));
    AppendParamWritesLocked(PID_updatelist, params);
}

void VComManagerThread::RequestParams()
{
    MsgD_t readAll = makeMsgD(0);
    if (cmdHandler)
        cmdHandler->BuildParamReadAll(&readAll);
    std::lock_guard<std::mutex> lock(queueMutex);
    AppendLocked(readAll);
    AppendLocked(makeParamRead());
}

int VComManagerThread::DropQueuedWrites()
{
    std::lock_guard<std::mutex> lock(queueMutex);
    const auto isWrite = [](const TxEntry& e) {
        return e.type == ID_COMMAND || (e.type == ID_PARAM && e.payload[2] == PARAM_WRITE);
    };
    const auto before = queue.size();
    queue.erase(std::remove_if(queue.begin(), queue.end(), isWrite), queue.end());
    return int(before - queue.size());
}

void VComManagerThread::SendTorqueTable(QList<s16b16> table)
{
    // No message carries the torque table.
    (void)table;
}

bool VComManagerThread::Pause(bool pause)
{
    paused.store(pause);
    if (pause)
        qDebug("VCOM Manager Paused");
    else
        qDebug("VCOM Manager Running");
    return true;
}

void VComManagerThread::RequestStop()
{
    // Only a running cycle is asked: a request left over for a thread that is
    // not running would end the next start at once. run() clears the request
    // when it returns, so a stop asked before the cycle began is still seen.
    if (isRunning()) {
        stopRequested.store(true);
        WakeProcessingWait();
    }
}

QList<VComManagerThread::TxEntry> VComManagerThread::QueuedMessages() const
{
    std::lock_guard<std::mutex> lock(queueMutex);
    return QList<TxEntry>(queue.begin(), queue.end());
}

void VComManagerThread::AppendInitMessages()
{
    if (!cmdHandler)
        return;
    QList<int> types;
    QList<::payload> payloads;
    cmdHandler->GetInitMessages(&types, &payloads);
    std::lock_guard<std::mutex> lock(queueMutex);
    for (int i = 0; i < types.size() && i < payloads.size(); ++i) {
        TxEntry e;
        e.type = uint32_t(types.at(i));
        e.payload = payloads.at(i);
        queue.push_back(e);
    }
}

// ---- slots (GUI thread) ----

void VComManagerThread::terminate()
{
    RequestStop();
}

bool VComManagerThread::procSignalStatusChange()
{
    return true;
}

void VComManagerThread::procConnected(bool state)
{
    if (state) {
        // Bytes and half frames of the last session must not corrupt the
        // first reply of this one. The ring's producer is this (GUI) thread;
        // the manager thread applies the rest before its next receive step.
        if (serialChannel)
            serialChannel->Ring().DiscardPending();
        receiveResetRequested.store(true);
        awaitingReply.store(false);
    }
    connected.store(state);
    if (state)
        AppendInitMessages();
}

void VComManagerThread::procFinishedProcessing(int source)
{
    if (source < 0 || source > 7) {
        qDebug("Processing report from unknown source %d ignored", source);
        return;
    }
    const uint8_t bit = uint8_t(1u << source);
    const uint8_t mask = uint8_t(finishedMask.fetch_or(bit) | bit);
    if (mask == AllSources && !ready.load()) {
        ready.store(true);
        WakeProcessingWait();
    }
}

// ---- the cycle (manager thread) ----

void VComManagerThread::run()
{
    qDebug("VCOM Manager RUN thread started");
    AppendInitMessages();

    bool stopped = false;
    while (paused.load()) {
        if (stopRequested.load()) {
            stopped = true;
            break;
        }
        msleep(TurnSleepMs);
    }

    if (!stopped) {
        msleep(StartSleepMs);
        ready.store(true);
        finishedMask.store(AllSources);
        if (!paused.load())
            ProcessTx();
        SleepExtraDelay(false);
        msleep(TurnSleepMs);
        qDebug("VCOM Manager eternal loop start");
    }

    while (!stopRequested.load()) {
        if (paused.load()) {
            msleep(TurnSleepMs);
            continue;
        }
        if (mode == SerialMode) {
            ReceiveHandler_Serial();
            WaitForProcessing();
            if (!paused.load())
                ProcessTx();
            SleepExtraDelay(false);
        } else if (mode == UsbMode) {
            ProcessTx();
            SleepExtraDelay(true);
            if (!ReceiveHandler_LibUsb()) {
                stopRequested.store(true);
                PostToGui([this] { emit sig_terminate(); });
            }
        }
        if (!stopRequested.load())
            msleep(TurnSleepMs);
    }

    stopRequested.store(false);
    qDebug("VCOM Manager RUN thread ended");
    // The last act of the cycle: whoever takes this lock after wait() sees
    // everything the cycle did (QThread's own hand-over is invisible to TSan).
    std::lock_guard<std::mutex> ended(runEndMutex);
}

// The same 55 ms guard as eleven 5 ms polls, with one wake-up instead of eleven.
void VComManagerThread::WaitForProcessing()
{
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(GuardSleepMs * GuardSleeps);
    std::unique_lock<std::mutex> lock(readyMutex);
    readyWake.wait_until(lock, deadline, [this] { return ready.load() || stopRequested.load(); });
    if (!ready.load() && !stopRequested.load()) {
        ready.store(true);
        finishedMask.store(AllSources);
        qDebug("VCOM MAN time guard triggered!");
    }
}

void VComManagerThread::WakeProcessingWait()
{
    { std::lock_guard<std::mutex> lock(readyMutex); }
    readyWake.notify_all();
}

void VComManagerThread::SleepExtraDelay(bool yieldOtherwise)
{
    if (extraDelay != 0) {
        msleep(ulong(extraDelay));
        extraDelay = 0;
    } else if (yieldOtherwise) {
        QThread::yieldCurrentThread();
    }
}

bool VComManagerThread::ProcessTx()
{
    if (!connected.load())
        return false;

    // The unanswered message is not sent again.
    if (awaitingReply.exchange(false))
        PostToGui([this] { emit sig_missing_reply(); });

    const int pollType = cmdHandler ? cmdHandler->GetPollType() : 0;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        if (queue.empty()) {
            current = TxEntry{};
            current.type = uint32_t(pollType);
            // Every fifth idle step is followed by a parameter poll.
            if (idlePolls.fetch_add(1) > 3) {
                AppendLocked(makeParamRead());
                idlePolls.store(0);
            }
        } else {
            current = queue.front();
            queue.pop_front();
        }
    }

    if (current.type == 0)
        return true;

    SendMessageX();

    if (current.type == ID_COMMAND) {
        // The controller does not answer it but counts it.
        rx.AdvanceLastMcnt(2);
        lastMcntShown.store(rx.LastMcnt());
    } else {
        // Refused messages too: the next step reports them as unanswered.
        awaitingReply.store(true);
    }
    return true;
}

void VComManagerThread::SendMessageX()
{
    std::memset(&txMessage, 0, sizeof txMessage);
    std::memcpy(txMessage.magic, magic.constData(), sizeof txMessage.magic);
    txMessage.version = PROTOCOL_VERSION;
    txMessage.type = uint8_t(current.type);
    std::memcpy(txMessage.payload, current.payload.data(), sizeof txMessage.payload);
    // The counter advances even when the message is then refused.
    uint8_t counter = txMcnt;
    txMcnt = uint8_t(txMcnt + 2);
    txMessage.mcnt = txMcnt;
    txMcntShown.store(txMcnt);

    uint32_t flags = 0;
    const int result = cmdHandler ? cmdHandler->PrcCmdToDevice(&txMessage, &flags) : -1;
    if (flags & PauseAfterSending) {
        qDebug("Pausing com channel");
        paused.store(true);
    }
    if (result == -1) {
        qDebug("Message type %u refused, not sent", unsigned(current.type));
        return;
    }

    txBuffer = encodeFrame(txMessage, counter);
    if (txBuffer.isEmpty()) {
        qWarning("Message type %u has no valid length (%u), not sent", unsigned(current.type),
                 unsigned(txMessage.length));
        return;
    }
    // A copy of its own: txBuffer is reused by the next step.
    PostToGui([this, frame = QByteArray(txBuffer.constData(), txBuffer.size())] { emit sig_TxData(frame, true); });

    if (txMessage.type == ID_PARAM && txMessage.payload[1] == SlowParamId)
        extraDelay = SlowParamDelayMs;
    if (txMessage.type == ID_STM_PROG && mode == SerialMode && serialChannel)
        serialChannel->SetBootLoaderSent();
}

void VComManagerThread::ApplyReceiveReset()
{
    if (!receiveResetRequested.exchange(false))
        return;
    rx.Reset();
    ReportCutEvents(usbCutter.Reset(), __LINE__);
}

// As the serial channel reports what its cutter did.
void VComManagerThread::ReportCutEvents(const QVector<CutEvent>& events, int line)
{
    for (const CutEvent& event : events) {
        for (const QString& debugLine : event.DebugLines())
            qDebug().noquote() << debugLine;
        const QString text = event.LogText();
        if (!text.isEmpty())
            PostToGui([this, text, line] {
                emit sig_Log(text, line, QString::fromUtf8(SessionLog::sourceBaseName(__FILE__)));
            });
    }
}

// Whole frames only reach the assembler.
void VComManagerThread::CutUsbBytes(const QByteArray& bytes)
{
    // Each read is one transfer of the device: a magic at its start begins
    // a new frame even when the device held it while nobody read.
    const CutResult cut = usbCutter.Feed(bytes, usbListenedMs, true);
    ReportCutEvents(cut.events, __LINE__);
    for (const QByteArray& frame : cut.frames)
        rx.Feed(reinterpret_cast<const uint8_t*>(frame.constData()), frame.size());
}

void VComManagerThread::DeliverCollectedFrame()
{
    const RxAssembler::Acceptance result = rx.ProcessRxData();
    if (result.versionError)
        PostToGui([this] { emit sig_VersionError(); });
    if (result.outcome == RxAssembler::Acceptance::Delivered) {
        if (result.mcntFailure)
            PostToGui([this, result] { emit sig_McntFailure(result.oldMcnt, result.newMcnt); });
        // Reset before emitting: the window may report the reply processed
        // before this thread gets to run again.
        ready.store(false);
        finishedMask.store(0);
        PostToGui([this, msg = rx.Message()] { emit sig_NewRxMessage(msg); });
    }
    lastMcntShown.store(rx.LastMcnt());
    awaitingReply.store(false);
}

// Every frame waiting in the ring, each delivered on its own (two that
// arrived together are both kept). Taking one per step left the replies a
// turn behind their requests for good after a single late reply.
bool VComManagerThread::ReceiveHandler_Serial()
{
    if (!connected.load())
        return false;
    ApplyReceiveReset();
    if (!serialChannel)
        return true;
    while (rx.CollectFrom(serialChannel->Ring()))
        DeliverCollectedFrame();
    return true;
}

// Reads always ask for the whole 256-byte buffer (a smaller request than the
// endpoint's packet overflows); bytes past the first frame wait for the next
// step. Returns false only for a read failure that is not a time-out.
bool VComManagerThread::ReceiveHandler_LibUsb()
{
    ApplyReceiveReset();
    if (rx.CollectSurplus()) {
        DeliverCollectedFrame();
        return true;
    }
    // Not open: wait out the turn rather than asking again and again for a
    // second (every read of a closed channel fails at once).
    if (!usbChannel || !usbChannel->IsOpened())
        return true;

    QElapsedTimer stopwatch;
    stopwatch.start();
    for (;;) {
        char buffer[UsbReadSize];
        int size = UsbReadSize;
        QElapsedTimer listening;
        listening.start();
        const bool read = usbChannel->Read(buffer, &size);
        usbListenedMs += listening.elapsed();
        if (!read) {
            // Closed meanwhile: the size is left as it was.
            if (size >= 0)
                return true;
            if (!libusbinterface::IsTimeout(size)) {
                qDebug("READ FAILED");
                return false;
            }
            // A whole read without a byte is a silence: a partial frame
            // waiting for its rest is dropped.
            CutUsbBytes(QByteArray());
        } else if (size > 0) {
            CutUsbBytes(QByteArray(buffer, std::min(size, UsbReadSize)));
            if (rx.CollectSurplus()) {
                DeliverCollectedFrame();
                return true;
            }
        }
        if (stopwatch.elapsed() > UsbReceiveLimitMs) {
            qDebug("TIMEOUT");
            return true;
        }
        if (stopRequested.load())
            return true;
    }
}
