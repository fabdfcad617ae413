#ifndef SOAK_SOAKDRIVER_H
#define SOAK_SOAKDRIVER_H

// The driver side of the soak: serves the simulated unit on a pseudo-terminal,
// cycles its fault switches, runs the window in a child process (so a crash
// there is seen and reported here), follows the child's reports and prints
// the figures of the run.

#include "sim/ptyserver.h"
#include "sim/simcontroller.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

#include <vector>

struct SoakOptions {
    double minutes = 10.0;
    int phaseSeconds = 5;
    int sampleSeconds = 2;
    QString workDir;
    bool judgeRss = false;    // fail the run when RSS grows past its target
    bool verbose = false;     // echo the window's events
};

class SoakDriver : public QObject
{
    Q_OBJECT
public:
    // Without a report for this long the window's event loop counts as hung.
    static constexpr qint64 SilentChildLimitMs = 45000;
    // After the line returns, the window must be working again within this.
    static constexpr qint64 HangUpRecoveryLimitMs = 20000;
    // RSS target: growth under 2 MiB per 10 minutes.
    static constexpr qint64 RssGrowthLimitKiB = 2048;

    explicit SoakDriver(const SoakOptions& options);
    ~SoakDriver() override;
    // Runs the whole soak; returns the process exit code.
    int run();

private:
    using Fields = QMap<QString, qint64>;
    // What the figures need of each report (a run may last days).
    struct Sample {
        qint64 at;  // driver clock
        qint64 rss;
        qint64 replies;
        bool working;
    };
    struct HangUp {
        qint64 downAt = 0;
        qint64 upAt = -1;
        qint64 baselineReplies = -1;
        qint64 recoveredAt = -1;
    };

    bool prepareWorkDir();
    bool startWindow();
    void nextPhase();
    void onChildOutput();
    void onChildLine(const QString& line);
    void onChildFinished(int code, QProcess::ExitStatus status);
    void onLineUp();
    void supervise();
    void beginSettle();
    void fail(const QString& reason);
    void finish();
    void note(const QString& text);
    int countLogEntries(const QString& text) const;
    QString childStderrTail() const;
    int printReport();

    SoakOptions opt;
    SimController controller;
    PtyServer server;
    QProcess child;
    QEventLoop loop;
    QElapsedTimer clock;
    QTimer phaseTimer;
    QTimer runTimer;
    QTimer superviseTimer;
    QFile* events = nullptr;
    QString linkPath;

    enum class Stage { Starting, Running, Settling, Quitting, Done } stage = Stage::Starting;
    int phaseIndex = -1;
    QString phaseName;
    qint64 runStartAt = 0;
    qint64 settleStartAt = -1;
    qint64 quitAt = -1;
    qint64 lastChildLineAt = 0;
    qint64 longestChildGapMs = 0;
    bool childReady = false;
    bool childClosed = false;      // window destroyed in order
    bool childExited = false;
    int childExitCode = 0;
    QProcess::ExitStatus childExitStatus = QProcess::NormalExit;
    QString failure;
    QString stuckReason;
    QByteArray childBuffer;

    std::vector<Sample> samples;
    Fields firstFields;   // the first report
    Fields lastFields;    // the latest report
    Fields finalFields;
    std::vector<HangUp> hangUps;
    int nextMinuteReport = 1;
};

#endif
