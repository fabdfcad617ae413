#ifndef FWDLTHREAD_H
#define FWDLTHREAD_H

// The firmware download worker: waits until the window has seen the unit
// leave for its boot loader, gives the boot loader time to come up, then
// runs dfu-util on the image. Made with no parent for each download.

#include "firmware/dfuverdict.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>

class fwdlthread : public QThread {
    Q_OBJECT

public:
    explicit fwdlthread(QObject* parent = nullptr);
    // Stops a running worker (killing dfu-util if need be) before it goes.
    ~fwdlthread() override;

    // Timings, set before start(). The boot-loader flag is checked at least
    // every pollMs; settleMs is the time the boot loader gets to appear;
    // dfu-util is killed after limitMs.
    void setTimings(int pollMs, int settleMs, int limitMs);
    int downloadLimitMs() const { return m_limitMs; }

    // dfu-util's whole environment, set before start(); empty: the program's own.
    void setToolEnvironment(const QProcessEnvironment& environment) { m_environment = environment; }

    void setImageFile(QByteArray path);
    QString imageFile() const { return imageFileName; }

    // Thread-safe: ends the waits at once and kills a running dfu-util; the
    // worker then returns without a verdict if no download had begun.
    void requestStop();
    bool stopRequested() const { return m_stop.load(); }

    // Runs dfu-util on the image, writes its output files, emits the verdict.
    // Blocking; normally called from run().
    void procDownload(QByteArray path);

    static constexpr int defaultPollMs = 2000;
    static constexpr int defaultSettleMs = 5000;
    static constexpr int defaultLimitMs = 5 * 60 * 1000;

public slots:
    void procBootloadermode();

signals:
    // dfu-util's complete standard output.
    void sigPrintf(QByteArray);
    void sig_BootloadermodeDetected();
    // dfu-util's progress bar, 0..100, each time it moves.
    void sigProgress(int percent);
    // What the run did to the unit; detail says how dfu-util ended, for the logs.
    void sigDownloadFinished(DownloadVerdict verdict, QString detail);

protected:
    void run() override;

private:
    // Waits until `done` holds, a stop is requested or `ms` pass; true unless stopped.
    template <typename Done>
    bool waitFor(int ms, Done done);

    QString imageFileName;
    QProcessEnvironment m_environment;
    std::atomic<bool> bootloaderModeSeen{false};
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_pollMs{defaultPollMs};
    std::atomic<int> m_settleMs{defaultSettleMs};
    std::atomic<int> m_limitMs{defaultLimitMs};
    std::mutex m_waitMutex;
    std::condition_variable m_wake;
};

#endif
