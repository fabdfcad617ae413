/*
 * Runs the periodic refresh on its own thread. Loop emits the update signals at one of two paces,
 * and every wait goes through SleepUnlessStopped. That is a condition-variable wait that
 * RequestStop cuts short by setting the stop flag under wakeMutex and notifying. start clears the
 * flag only when no run is active, and StopAndWait joins a stop request with QThread::wait.
 */
#include "console/guiupdatethread.h"

#include "link/vcom.h"

#include <QDebug>

#include <chrono>
#include <exception>

// A null kind pointer gives kind 0, which matches neither channel. Both channel pointers then stay
// null, and CheckSerialLineError returns false without calling anything.
GuiUpdateThread::GuiUpdateThread(QObject* parent, void* channel, int* kind)
    : QThread(parent), kind(kind ? *kind : 0)
{
    if (this->kind == KindSerial)
        pVirtualPort = static_cast<VCom*>(channel);
    else if (this->kind == KindUsb)
        pLibUsbPort = static_cast<libusbinterface*>(channel);
}

GuiUpdateThread::~GuiUpdateThread() { StopAndWait(); }

void GuiUpdateThread::StopAndWait()
{
    RequestStop();
    wait();
    std::lock_guard<std::mutex> handOver(wakeMutex);
}

void GuiUpdateThread::EnableLoop(bool on)
{
    qDebug() << (on ? "Enable GUI loop" : "Disable GUI loop");
    loopEnabled.store(on);
}

void GuiUpdateThread::RequestStop()
{
    {
        std::lock_guard<std::mutex> lock(wakeMutex);
        // Storing the flag while holding the mutex closes a gap. Otherwise a sleeper could test
        // the predicate just before the store and then miss the notification.
        stop.store(true);
    }
    wake.notify_all();
}

void GuiUpdateThread::terminate() { RequestStop(); }

void GuiUpdateThread::start(QThread::Priority priority)
{
    // The flag is reset only when idle. On a thread that is already running, QThread::start does
    // nothing, so a pending stop request stays set.
    if (!isRunning())
        stop.store(false);
    QThread::start(priority);
}

bool GuiUpdateThread::SleepUnlessStopped(int ms)
{
    std::unique_lock<std::mutex> lock(wakeMutex);
    // wait_for with a predicate returns the predicate's final value, which is true once stopped.
    // The negation is therefore true only when the full time passed with no stop.
    return !wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop.load(); });
}

bool GuiUpdateThread::CheckSerialLineError()
{
    return pVirtualPort && pVirtualPort->CheckLineError();
}

void GuiUpdateThread::run()
{
    try {
        Loop();
    } catch (const std::exception& e) {
        qWarning() << "GUI update thread ended by an exception:" << e.what();
    } catch (...) {
        qWarning() << "GUI update thread ended by an exception";
    }
    std::lock_guard<std::mutex> handOver(wakeMutex);
}

void GuiUpdateThread::Loop()
{
    if (!SleepUnlessStopped(startDelayMs))
        return;
    for (;;) {
        // A stop request also enters this branch. The signals go out once more, and the following
        // sleep returns false at once, ending Loop.
        if (loopEnabled.load() || stop.load()) {
            emit sig_DeviceStatusUpdate();
            emit sig_BasicUpdate();
            emit sig_AdvancedUpdate();
            emit sig_ServiceUpdate();
            if (!SleepUnlessStopped(tickMs))
                return;
        } else {
            emit sig_DeviceStatusUpdate();
            if (!SleepUnlessStopped(idleMs))
                return;
            // Switched on meanwhile: one more idle second before the first tick.
            if (loopEnabled.load() && !SleepUnlessStopped(idleMs))
                return;
            // Line errors are polled only while the loop is off; the link
            // reports its own errors while it is up.
            if (kind == KindSerial && !loopEnabled.load())
                CheckSerialLineError();
        }
    }
}
