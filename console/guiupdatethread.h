#ifndef GUIUPDATETHREAD_H
#define GUIUPDATETHREAD_H

// The GUI refresh thread: ticks every 200 ms while its loop is on (the link
// is up) and, while the loop is off, asks the serial channel about once a
// second whether the port holds a line error.
//
// It never touches the QSerialPort: the serial channel's CheckLineError reads
// an atomic copy of the port's error that the GUI thread keeps up to date.
//
// Stopping: terminate() here only asks the loop to end (it hides QThread's
// terminate(), which would kill the thread). Call it, or RequestStop(),
// through a GuiUpdateThread pointer; never through a QThread pointer. The
// destructor asks the loop to stop and waits for it; sleeps end at once on a
// stop request. The end of run() and StopAndWait() meet on a std::mutex, so
// sanitizers see the hand-over that QThread::wait() makes invisibly.

#include <QThread>
#include <QTime>

#include <atomic>
#include <condition_variable>
#include <mutex>

class VCom;
class libusbinterface;

class GuiUpdateThread : public QThread
{
    Q_OBJECT

public:
    enum Kind { KindSerial = 1, KindUsb = 2 };

    // `channel` is the VCom* for kind 1, the libusbinterface* for kind 2.
    GuiUpdateThread(QObject* parent, void* channel, int* kind);
    ~GuiUpdateThread() override;

    void EnableLoop(bool on);
    bool LoopEnabled() const { return loopEnabled.load(); }
    int ChannelKind() const { return kind; }
    VCom* SerialChannel() const { return pVirtualPort; }
    libusbinterface* UsbChannel() const { return pLibUsbPort; }

    // Asks the loop to end at its next check; safe from any thread.
    void RequestStop();
    // Asks the loop to end and waits until the thread has finished (GUI thread).
    void StopAndWait();
    bool StopRequested() const { return stop.load(); }

public slots:
    // Hides QThread::start so that a new run begins with the stop request cleared;
    // a stop requested before the run began is not lost.
    void start(QThread::Priority priority = QThread::InheritPriority);
    // Hides QThread::terminate: asks the loop to end, never kills the thread.
    void terminate();

signals:
    void Update(int count);
    void sigStatusUpdate();
    void sig_LoopTime(QTime looptime);
    void sig_DeviceStatusUpdate();
    void sig_BasicUpdate();
    void sig_AdvancedUpdate();
    void sig_ServiceUpdate();

protected:
    void run() override;
    // The serial channel's line-error check, on this thread.
    virtual bool CheckSerialLineError();

    // Pacing; set before start().
    int startDelayMs = 100;
    int tickMs = 200;      // loop on
    int idleMs = 1000;     // loop off, between line-error polls

private:
    // Sleeps `ms` unless a stop request comes first; false when stopped.
    bool SleepUnlessStopped(int ms);
    void Loop();

    VCom* pVirtualPort = nullptr;
    libusbinterface* pLibUsbPort = nullptr;
    const int kind;
    std::atomic<bool> stop{false};
    std::atomic<bool> loopEnabled{false};
    std::mutex wakeMutex;
    std::condition_variable wake;
};

#endif
