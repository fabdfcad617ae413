#ifndef SOAK_WINDOWPROBE_H
#define SOAK_WINDOWPROBE_H

// The window side of the soak: watches a running MainWindow, presses Connect
// the way a technician would when the link has gone, and reports to the
// driver process on standard output, one line per report:
//   READY
//   EVENT <text>                         link changes, Connect presses
//   SAMPLE key=value ...                 every sample period
//   FINAL key=value ...                  when asked to stop
//   STUCK <reason>                       a link that does not come back
// It stops on "QUIT" or end of file on standard input.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstdio>

class MainWindow;
class QSocketNotifier;

class WindowProbe : public QObject
{
    Q_OBJECT
public:
    // Limits of a stuck link.
    static constexpr qint64 ConnectLimitMs = 15000;  // Connect pressed, no working link yet
    static constexpr qint64 SilenceLimitMs = 20000;  // link shown connected, no reply accepted
    static constexpr qint64 DownLimitMs = 20000;     // link down and nothing to press

    WindowProbe(MainWindow& window, int sampleMs, std::FILE* out);
    void start();

signals:
    // The run is over: stop the event loop with this code.
    void finished(int exitCode);

private:
    void onReply();
    void onStatusCode(int code);
    void check();
    void sample(const char* tag);
    void readCommands();
    void stuck(const QString& reason);
    void say(const QString& line);

    MainWindow& window;
    std::FILE* out;
    QElapsedTimer clock;
    QTimer checkTimer;
    QTimer sampleTimer;
    QSocketNotifier* stdinNotifier = nullptr;
    QByteArray commandBuffer;
    bool done = false;

    // Link bookkeeping.
    bool connected = false;
    bool working = false;          // connected and a reply accepted since
    qint64 connectedAt = 0;
    qint64 lastReplyAt = 0;
    qint64 downSince = 0;          // link not working since (valid while !working)
    qint64 pressedAt = -1;         // first Connect press of this outage
    qint64 longestRecoveryMs = 0;

    // Counters.
    qint64 replies = 0;
    int timeouts = 0;              // status code 3 with the link taken down
    int lineErrors = 0;            // status code 3 with the link still shown up
    int connects = 0;
    int presses = 0;
    int outages = 0;
    int recoveries = 0;
};

#endif
