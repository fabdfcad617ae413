/*
 * Runs one firmware download on its own thread. run() waits for the boot-loader flag, then for the
 * settle time, then calls procDownload(), which runs dfu-util and emits progress, the whole output
 * and a verdict. procBootloadermode() and requestStop() may be called from other threads. Each
 * sets its flag under m_waitMutex and wakes the condition variable that every wait in run() sleeps
 * on, so a stop ends whichever wait is current.
 */
#include "firmware/fwdlthread.h"

#include "firmware/dfuprogress.h"
#include "firmware/toolrun.h"

#include <QDebug>
#include <QFile>
#include <QStringList>
#include <chrono>

namespace {

void writeOutputFile(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qWarning().noquote() << "Cannot write" << name << ":" << file.errorString();
}

}  // namespace

fwdlthread::fwdlthread(QObject* parent) : QThread(parent)
{
    // Registered so that a DownloadVerdict can travel in queued signals from the worker thread to
    // receivers on other threads.
    qRegisterMetaType<DownloadVerdict>("DownloadVerdict");
}

fwdlthread::~fwdlthread()
{
    requestStop();
    wait();
}

void fwdlthread::setTimings(int pollMs, int settleMs, int limitMs)
{
    // Poll and limit are clamped to at least 1 ms, so a zero or negative setting cannot make them
    // zero; a settle of 0 skips the pause.
    m_pollMs = qMax(1, pollMs);
    m_settleMs = qMax(0, settleMs);
    m_limitMs = qMax(1, limitMs);
}

void fwdlthread::setImageFile(QByteArray path)
{
    imageFileName = QString::fromUtf8(path);
}

void fwdlthread::procBootloadermode()
{
    {
        // The flag is set under the mutex that the waiter holds while it checks its predicate, so
        // the notify cannot fall between that check and the sleep and be lost.
        std::lock_guard<std::mutex> lock(m_waitMutex);
        bootloaderModeSeen = true;
    }
    m_wake.notify_all();
}

void fwdlthread::requestStop()
{
    {
        std::lock_guard<std::mutex> lock(m_waitMutex);
        m_stop = true;
    }
    m_wake.notify_all();
}

template <typename Done>
bool fwdlthread::waitFor(int ms, Done done)
{
    std::unique_lock<std::mutex> lock(m_waitMutex);
    // The predicate is checked before the first sleep and after each wake, so a flag set earlier
    // ends the wait at once. The result is false only for a stop; a timeout with done() still
    // false returns true.
    m_wake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_stop.load() || done(); });
    return !m_stop.load();
}

void fwdlthread::run()
{
    qDebug() << "fwdlthread::run()";
    // No time limit here: the window sets the flag on its first watchdog tick,
    // and a stop request ends the wait when the window goes away.
    while (!bootloaderModeSeen.load()) {
        if (!waitFor(m_pollMs, [this] { return bootloaderModeSeen.load(); }))
            return;
    }
    emit sig_BootloadermodeDetected();

    // Time for the unit to come up as a USB DFU device.
    if (!waitFor(m_settleMs, [] { return false; }))
        return;
    procDownload(imageFileName.toUtf8());
}

void fwdlthread::procDownload(QByteArray path)
{
    const QString program = dfuUtilProgram();
    const QStringList arguments{QStringLiteral("-R"), QStringLiteral("-d"), QStringLiteral("3f41:6a2c"),
                                QStringLiteral("-D"), QString::fromUtf8(path)};
    const int limitMs = m_limitMs;
    qDebug() << path;  // shown in double quotes
    qDebug() << "pProcess->start --> DOWNLOAD";
    qDebug() << arguments;
    qDebug().noquote() << QStringLiteral("pProcess->waitForFinished(%1);").arg(limitMs);

    DfuProgressReader progress;
    // shown starts at -1, so the first percentage read is always emitted; after that only changes
    // go out, so readings of 0, 0, 3, 3, 7 emit 0, 3 and 7.
    int shown = -1;
    const ToolRun run = runTool(program, arguments, limitMs, &m_stop, [&](const QByteArray& piece) {
        const int percent = progress.feed(piece);
        if (percent != shown) {
            shown = percent;
            emit sigProgress(percent);
        }
    }, m_environment);

    // Both files always describe the latest run, even one that never started.
    writeOutputFile(QStringLiteral("stdout_download.txt"), run.standardOutput);
    writeOutputFile(QStringLiteral("stderr_download.txt"), run.standardError);

    const DownloadVerdict verdict = DfuVerdict::judge(run);
    const QString detail = run.describe(program);
    if (verdict.outcome == DownloadOutcome::Failed)
        qWarning().noquote() << "Firmware download failed:" << detail << verdict.evidence;
    else
        qDebug().noquote() << detail;
    emit sigPrintf(run.standardOutput);
    emit sigDownloadFinished(verdict, detail);
}
