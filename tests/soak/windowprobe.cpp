/*
 * Runs inside the window's process and reports on it to the stream it is given, one line per
 * report. Replies and status codes arrive through the window's signals and only bump counters. A
 * 100 ms check() turns those counters and the window's connected flag into link events, recovery
 * times and stuck verdicts, and presses Connect while the link is down. sample() prints every
 * counter at once. start() must be called after construction to begin the clock, the timers and
 * the watch on standard input. The done flag lets the run end through either QUIT, end of input or
 * stuck(), and whichever comes first emits finished once.
 */
#include "windowprobe.h"

#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include <QFile>
#include <QPushButton>
#include <QSocketNotifier>

#include <sys/resource.h>
#include <unistd.h>

namespace {

qint64 residentKiB()
{
    // Linux only; a line like "VmRSS:   12345 kB" gives 12345. Returns -1 when the file can't be
    // read or has no such line.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// User plus system CPU time of this process in ms; 2 s and 500000 µs give 2500. Returns -1 if
// getrusage fails.
qint64 cpuMs()
{
    rusage u {};
    if (::getrusage(RUSAGE_SELF, &u) != 0)
        return -1;
    const auto ms = [](const timeval& t) { return qint64(t.tv_sec) * 1000 + t.tv_usec / 1000; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

} // namespace

WindowProbe::WindowProbe(MainWindow& w, int sampleMs, std::FILE* o) : window(w), out(o)
{
    // The 100 ms check period is the resolution of every recovery time and limit below.
    checkTimer.setInterval(100);
    sampleTimer.setInterval(sampleMs);
    connect(&checkTimer, &QTimer::timeout, this, &WindowProbe::check);
    connect(&sampleTimer, &QTimer::timeout, this, [this] { sample("SAMPLE"); });
    connect(&window, &MainWindow::sig_RxMessage, this, &WindowProbe::onReply);
    connect(&window, &MainWindow::sig_DeviceStatusCode, this, &WindowProbe::onStatusCode);
}

void WindowProbe::start()
{
    clock.start();
    // Zero makes the first connection's time count from start().
    downSince = 0;
    // Driver commands arrive through the event loop, so the probe never blocks on a read.
    stdinNotifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(stdinNotifier, &QSocketNotifier::activated, this, &WindowProbe::readCommands);
    checkTimer.start();
    sampleTimer.start();
    say(QStringLiteral("READY"));
    // Gives the driver a first report at once instead of one sample period later.
    sample("SAMPLE");
}

void WindowProbe::say(const QString& line)
{
    // Flushed after each line because the stream is usually a pipe, which the C library buffers in
    // blocks, and the driver acts on each line as it comes.
    std::fputs(line.toUtf8().append('\n').constData(), out);
    std::fflush(out);
}

void WindowProbe::onReply()
{
    ++replies;
    lastReplyAt = clock.elapsed();
    // A reply can arrive just before the connected state is seen: check() decides.
}

void WindowProbe::onStatusCode(int code)
{
    // Only status code 3 is counted, and it is split by the link state at the moment it arrives.
    if (code != 3)
        return;
    // The window takes the link down before it reports code 3; a line error
    // reports it with the link still up.
    if (window.IsConnected())
        ++lineErrors;
    else
        ++timeouts;
}

void WindowProbe::check()
{
    if (done)
        return;
    const qint64 now = clock.elapsed();
    const bool nowConnected = window.IsConnected();

    // Edge detection: events are printed only when the connected flag changes, not on every tick.
    if (nowConnected && !connected) {
        connected = true;
        connectedAt = now;
        ++connects;
        say(QStringLiteral("EVENT connected"));
    } else if (!nowConnected && connected) {
        connected = false;
        say(QStringLiteral("EVENT link down"));
    }

    // replies > 0 rules out the start, where lastReplyAt and connectedAt are both 0; a connection
    // at t=0 with no reply yet is not working.
    const bool nowWorking = connected && lastReplyAt >= connectedAt && replies > 0;
    if (nowWorking && !working) {
        working = true;
        // A recovery is any return to working after the first connection, or after a Connect
        // press; took runs from when working was lost, or from start() the first time.
        if (connects > 1 || pressedAt >= 0) {
            const qint64 took = now - downSince;
            longestRecoveryMs = qMax(longestRecoveryMs, took);
            ++recoveries;
            say(QStringLiteral("EVENT working again after %1 ms").arg(took));
        } else {
            say(QStringLiteral("EVENT working"));
        }
        // Cleared so the next outage times its own first press.
        pressedAt = -1;
    } else if (!nowWorking && working) {
        working = false;
        downSince = now;
        ++outages;
    }

    if (connected) {
        // Silence counts from the later of the last reply and the connection, so a fresh
        // connection gets the full 20 s.
        const qint64 quietSince = qMax(lastReplyAt, connectedAt);
        if (now - quietSince > SilenceLimitMs)
            stuck(QStringLiteral("no reply accepted for %1 s while the link shows connected")
                      .arg(SilenceLimitMs / 1000));
        return;
    }

    // Down: press Connect when the window offers it and is not already trying.
    QPushButton* button = window.form()->pushButtonConnect;
    // A running connect timer means the window is already retrying, and pressing then would start
    // a second attempt.
    const bool attempting = window.connectTimer()->isActive();
    if (button->isVisible() && !attempting) {
        // Only the first press of an outage is kept, so ConnectLimitMs runs from that press and
        // repeated presses don't reset it.
        if (pressedAt < 0)
            pressedAt = now;
        ++presses;
        say(QStringLiteral("EVENT Connect pressed"));
        // Returns after pressing; the limits are checked again on the next tick.
        window.procPushButtonConnect();
        return;
    }
    if (pressedAt >= 0 && now - pressedAt > ConnectLimitMs)
        stuck(QStringLiteral("no working connection %1 s after Connect").arg(ConnectLimitMs / 1000));
    else if (pressedAt < 0 && now - downSince > DownLimitMs)
        stuck(QStringLiteral("link down for %1 s without a Connect button to press").arg(DownLimitMs / 1000));
}

void WindowProbe::sample(const char* tag)
{
    // Keys match the header's key=value format; rss and cpu are -1 when they can't be read.
    say(QStringLiteral("%1 t=%2 rss=%3 cpu=%4 replies=%5 timeouts=%6 lineerrors=%7 connects=%8 presses=%9 "
                       "working=%10 outages=%11 recoveries=%12 longest=%13")
            .arg(QLatin1String(tag))
            .arg(clock.elapsed())
            .arg(residentKiB())
            .arg(cpuMs())
            .arg(replies)
            .arg(timeouts)
            .arg(lineErrors)
            .arg(connects)
            .arg(presses)
            .arg(working ? 1 : 0)
            .arg(outages)
            .arg(recoveries)
            .arg(longestRecoveryMs));
}

void WindowProbe::readCommands()
{
    char buf[256];
    // A result of n <= 0 means end of input or a read error; either one ends the run.
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) {
        // The driver is gone: end the run rather than linger.
        stdinNotifier->setEnabled(false);
        if (!done) {
            done = true;
            emit finished(0);
        }
        return;
    }
    // The buffer keeps earlier reads, so a QUIT split over two reads is still found.
    commandBuffer.append(buf, int(n));
    if (!done && commandBuffer.contains("QUIT")) {
        done = true;
        checkTimer.stop();
        sampleTimer.stop();
        // FINAL goes out before finished, so the driver gets the last figures before the event
        // loop stops.
        sample("FINAL");
        emit finished(0);
    }
}

void WindowProbe::stuck(const QString& reason)
{
    // Set first so that later check() ticks do nothing; exit code 3 tells a stuck run apart from
    // the 0 of a normal stop.
    done = true;
    checkTimer.stop();
    sampleTimer.stop();
    say(QStringLiteral("STUCK ") + reason);
    sample("FINAL");
    emit finished(3);
}
