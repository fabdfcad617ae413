#ifndef VCOMMANAGERTHREAD_H
#define VCOMMANAGERTHREAD_H

// The request/response exchange with the controller: a queue of messages to
// send, one frame sent per turn (an idle status poll when nothing is queued),
// replies collected from the channel, checked and handed to the window.
//
// The object lives in the GUI thread (its operations and slots run there);
// run() and the steps it calls run on the manager's own thread. They share
// the queue, under a std::mutex that is never held while sleeping, and a few
// atomic flags. Everything else of the receive and send side belongs to the
// manager thread alone.
//
// Signals of the cycle reach the GUI thread through an outbox of its own: the
// manager thread queues each emission under a std::mutex and wakes the GUI
// thread through a pipe, where the signal is then emitted. Receivers run in the
// GUI thread in emission order, as with queued connections, and the hand-over
// is one that thread checkers can see (Qt's own event queue locks with futexes
// they cannot follow).
//
// Stopping: QThread::terminate() is not virtual, so a call through a QThread*
// would kill the thread whatever this class declares. Owners call
// RequestStop(), which only asks the cycle to end; the slot terminate() below
// does the same for connections made by name.

#include "link/framecutter.h"
#include "link/msgtypes.h"
#include "protocol/icmdhandler.h"
#include "protocol/rxassembler.h"

#include <QByteArray>
#include <QList>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

class QSocketNotifier;
class VCom;
class libusbinterface;
class SettingsManager;

class VComManagerThread : public QThread
{
    Q_OBJECT
public:
    enum ChannelMode { SerialMode = 1, UsbMode = 2 };

    // One queued request: its type and the payload area of an MsgD_t.
    struct TxEntry {
        uint32_t type = 0;
        ::payload payload{};
    };

    VComManagerThread(QObject* parent, void* channel, int* mode, SettingsManager* settings);
    ~VComManagerThread() override;

    int QueueMessage(MsgD_t msg);
    void SendParamsToDevice(QList<int> PID_updatelist, param_t params);
    void ForceParamsToDevice(QList<int> PID_updatelist, param_t params);
    void RequestParams();
    // Removes the parameter writes and commands still waiting; returns how
    // many went. Reads and polls stay.
    int DropQueuedWrites();
    void SendTorqueTable(QList<s16b16> table);
    bool Pause(bool pause);

    // Asks the cycle to end at its next check; never kills the thread.
    void RequestStop();

    // Observers for the window and the tests.
    QList<TxEntry> QueuedMessages() const;
    bool IsPaused() const { return paused.load(); }
    bool IsConnected() const { return connected.load(); }
    bool IsAwaitingReply() const { return awaitingReply.load(); }
    // Counter of the last accepted reply (published by the manager thread).
    uint8_t LastMcnt() const { return lastMcntShown.load(); }
    // Counter of the last frame built (published by the manager thread).
    uint8_t TxMcnt() const { return txMcntShown.load(); }
    // The processing handshake: one bit per source that reported the last
    // reply processed.
    uint8_t FinishedMask() const { return finishedMask.load(); }
    int Mode() const { return mode; }
    // The channel this manager was made with (serial or USB, by Mode()).
    void* BoundChannel() const { return mode == UsbMode ? static_cast<void*>(usbChannel) : static_cast<void*>(serialChannel); }

    // The program-wide count of idle send steps (every fifth is followed by a
    // parameter poll); shared by every manager the program makes.
    static int IdlePolls() { return idlePolls.load(); }

public slots:
    // Hides QThread::terminate() for connections and invocations by name:
    // the cycle ends at its next check, the thread is never killed.
    void terminate();
    bool procSignalStatusChange();
    void procConnected(bool state);
    void procFinishedProcessing(int source);

signals:
    void emit_error();
    void emit_Tx_message(int direction, int id, int cnt);
    void sig_NewRxMessage(MsgU_t msg);
    void sig_NewRxMessageASCII(QByteArray data);
    void sig_StartTimer(bool start, int time);
    void sig_TxData(QByteArray data, bool start_timer);
    void sig_VersionError();
    void sig_BootLoaderModeEnabledSent();
    void sig_terminate();
    void sig_missing_reply();
    void sig_McntFailure(uchar old_mcnt, uchar new_mcnt);
    // A session-log entry of the receive side (emitted in the GUI thread).
    void sig_Log(QString txt, int line, QString file);

protected:
    void run() override;

private:
    bool ProcessTx();
    void SendMessageX();
    bool ReceiveHandler_Serial();
    bool ReceiveHandler_LibUsb();
    void CutUsbBytes(const QByteArray& bytes);
    void ReportCutEvents(const QVector<CutEvent>& events, int line);
    void DeliverCollectedFrame();
    void ApplyReceiveReset();
    void WaitForProcessing();
    void SleepExtraDelay(bool yieldOtherwise);
    void AppendInitMessages();
    void AppendLocked(const MsgD_t& msg);
    void AppendParamWritesLocked(const QList<int>& ids, const param_t& params);
    // Emits from the GUI thread: `emission` runs there, in order.
    void PostToGui(std::function<void()> emission);
    void DrainOutbox();

    VCom* serialChannel = nullptr;
    libusbinterface* usbChannel = nullptr;
    const QByteArray magic;
    QByteArray txBuffer;
    std::atomic<bool> stopRequested{false};
    // rxCount, rxBuffer, the magic scanner's state, lastMcnt and rxMessage:
    // the receive side, manager thread only.
    RxAssembler rx;
    // USB reads are cut into frames here, as the serial channel cuts its own.
    // Its clock runs only while a read is waiting: bytes that the device holds
    // while this thread does something else have not been slow to come.
    FrameCutter usbCutter;
    qint64 usbListenedMs = 0;
    const int mode;
    std::atomic<bool> ready{false};
    std::atomic<uint8_t> finishedMask{0};
    mutable std::mutex queueMutex;
    // Wakes the processing wait when the window reports a reply processed or a stop is asked.
    std::mutex readyMutex;
    std::condition_variable readyWake;
    void WakeProcessingWait();
    std::deque<TxEntry> queue;  // guarded by queueMutex
    TxEntry current;
    MsgD_t txMessage;
    uint8_t txMcnt = 0;
    std::atomic<bool> paused{false};
    int extraDelay = 0;
    std::atomic<bool> awaitingReply{false};
    std::atomic<bool> connected{false};
    SettingsManager* settings = nullptr;
    ICmdHandler* cmdHandler = nullptr;

    // A new connection asks the manager thread to start its receive side afresh.
    std::atomic<bool> receiveResetRequested{false};
    std::atomic<uint8_t> lastMcntShown{0};
    std::atomic<uint8_t> txMcntShown{0};

    std::mutex runEndMutex;  // taken last by run(), and by the destructor after wait()
    std::mutex outboxMutex;
    std::deque<std::function<void()>> outbox;  // guarded by outboxMutex
    int wakePipe[2] = {-1, -1};
    QSocketNotifier* wakeNotifier = nullptr;

    static std::atomic<int> idlePolls;
};

#endif
