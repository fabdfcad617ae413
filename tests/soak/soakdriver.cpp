/*
 * Runs the long soak from the driver's side: it prepares the work directory, starts the simulated
 * unit on a pseudo-terminal and a second copy of this program as the window process, then runs an
 * event loop. The window's standard output lines (READY, SAMPLE, EVENT, STUCK, FINAL, CLOSED) move
 * the run through its stages: READY starts the fault phases and the run timer, the run timer's end
 * starts settling, and supervise asks the window to quit once settled. The window process
 * finishing, or fail(), ends the loop. printReport then turns the collected samples, hang-ups and
 * log counts into figures and the exit status. The first failure reason recorded is the one kept.
 */
#include "soakdriver.h"

#include "faultschedule.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// prepareWorkDir clears a non-empty directory only when this marker file is already in it.
const char* const kMarker = ".quorvel-soak";
// The first window start (and a slow sanitizer build) may take a while.
constexpr qint64 kStartLimitMs = 120000;
// How long the Settling stage may wait for a working connection after the faults stop; it is only
// enforced while the window is still reporting.
constexpr qint64 kSettleLimitMs = 30000;
// How long the window process may take to end after QUIT is written or STUCK is seen, before
// supervise fails the run and kills it.
constexpr qint64 kCloseLimitMs = 60000;

// KiB to MiB for the report, e.g. 3072 KiB gives 3.0.
double mib(qint64 kib)
{
    return double(kib) / 1024.0;
}

// User plus system CPU time of this process in ms, e.g. 2 s and 345678 µs gives 2345; the report
// prints it as the share of the driver with the simulated unit.
qint64 ownCpuMs()
{
    rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    const auto ms = [](const timeval& t) { return qint64(t.tv_sec) * 1000 + t.tv_usec / 1000; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

} // namespace

// The pseudo-terminal server is given the controller, whose faults nextPhase and beginSettle set.
// phaseTimer repeats every phase, runTimer fires once to end the run, and superviseTimer checks
// the run twice a second.
SoakDriver::SoakDriver(const SoakOptions& options) : opt(options), server(&controller)
{
    clock.start();
    phaseTimer.setInterval(opt.phaseSeconds * 1000);
    runTimer.setSingleShot(true);
    superviseTimer.setInterval(500);
    connect(&phaseTimer, &QTimer::timeout, this, &SoakDriver::nextPhase);
    connect(&runTimer, &QTimer::timeout, this, &SoakDriver::beginSettle);
    connect(&superviseTimer, &QTimer::timeout, this, &SoakDriver::supervise);
    connect(&server, &PtyServer::lineUp, this, &SoakDriver::onLineUp);
    connect(&server, &PtyServer::lineDown, this, [this] { note(QStringLiteral("unit: line hung up")); });
    connect(&child, &QProcess::readyReadStandardOutput, this, &SoakDriver::onChildOutput);
    connect(&child, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &SoakDriver::onChildFinished);
}

// Kills a window process still running and waits up to 10 s; events is only allocated by
// prepareWorkDir, so it may still be null here.
SoakDriver::~SoakDriver()
{
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished(10000);
    }
    delete events;
}

// Returns 2 when setup fails, otherwise printReport's 0 or 1. loop.exec returns once
// onChildFinished or fail calls loop.exit.
int SoakDriver::run()
{
    if (!prepareWorkDir())
        return 2;
    linkPath = QDir(opt.workDir).filePath(QStringLiteral("ttySoakUnit"));
    if (!server.start(linkPath)) {
        std::fprintf(stderr, "quorvel-soak: simulated unit: %s\n", qPrintable(server.errorString()));
        return 2;
    }
    std::printf("Soak run: %.1f min, faults change every %d s, unit at %s\n", opt.minutes, opt.phaseSeconds,
                qPrintable(linkPath));
    std::printf("Window's session log and settings: %s\n", qPrintable(opt.workDir));
    std::fflush(stdout);
    if (!startWindow())
        return 2;
    superviseTimer.start();
    // Starts the silence clock here, so the longer start limit in supervise counts from the
    // window's launch.
    lastChildLineAt = clock.elapsed();
    loop.exec();
    superviseTimer.stop();
    phaseTimer.stop();
    runTimer.stop();
    server.stop();
    return printReport();
}

// The events file is opened here; if either it or the marker cannot be written, run ends with 2
// before the unit starts.
bool SoakDriver::prepareWorkDir()
{
    QDir dir(opt.workDir);
    if (dir.exists() && !dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        // Only ever clear a directory an earlier soak made.
        if (!QFileInfo::exists(dir.filePath(QLatin1String(kMarker)))) {
            std::fprintf(stderr, "quorvel-soak: %s is not empty and not an earlier soak's directory\n",
                         qPrintable(opt.workDir));
            return false;
        }
        if (!dir.removeRecursively()) {
            std::fprintf(stderr, "quorvel-soak: cannot clear %s\n", qPrintable(opt.workDir));
            return false;
        }
    }
    // The runtime folder becomes XDG_RUNTIME_DIR for the window, which the XDG base directory
    // rules want private to the user, hence mode 0700.
    for (const char* sub : {"config", "xdg", "runtime", "work"}) {
        if (!dir.mkpath(QLatin1String(sub))) {
            std::fprintf(stderr, "quorvel-soak: cannot make %s/%s\n", qPrintable(opt.workDir), sub);
            return false;
        }
    }
    ::chmod(QFile::encodeName(dir.filePath(QStringLiteral("runtime"))).constData(), 0700);
    QFile marker(dir.filePath(QLatin1String(kMarker)));
    events = new QFile(dir.filePath(QStringLiteral("soak-events.txt")));
    if (!marker.open(QIODevice::WriteOnly) || !events->open(QIODevice::WriteOnly | QIODevice::Text)) {
        std::fprintf(stderr, "quorvel-soak: cannot write into %s\n", qPrintable(opt.workDir));
        return false;
    }
    return true;
}

// The child is this same executable with --window first, so main dispatches it to runWindow. Its
// settings and XDG folders point under the work directory, and its standard error goes to a file
// that childStderrTail reads back. It fails if the process has not started within 30 s.
bool SoakDriver::startWindow()
{
    const QDir dir(opt.workDir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), dir.filePath(QStringLiteral("xdg")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(dir.filePath(QStringLiteral("work")));
    child.setStandardErrorFile(dir.filePath(QStringLiteral("window-stderr.txt")));
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--window"), QStringLiteral("--port"), linkPath,
                        QStringLiteral("--sample-seconds"), QString::number(opt.sampleSeconds)});
    child.start();
    if (!child.waitForStarted(30000)) {
        std::fprintf(stderr, "quorvel-soak: cannot start the window process: %s\n", qPrintable(child.errorString()));
        return false;
    }
    note(QStringLiteral("window process %1 started").arg(child.processId()));
    return true;
}

// Each line is stamped with the elapsed run time, e.g. "[    5.250 s] phase 1: ...", and flushed
// at once so the file holds every event even if the process then ends abruptly.
void SoakDriver::note(const QString& text)
{
    if (!events)
        return;
    const QString line = QStringLiteral("[%1 s] %2\n").arg(double(clock.elapsed()) / 1000.0, 9, 'f', 3).arg(text);
    events->write(line.toUtf8());
    events->flush();
}

// Called first on READY and then by phaseTimer. A phase with a hang-up records its start time and
// drops the line only while the server is up; onLineUp and onChildLine fill in the rest of the
// HangUp later.
void SoakDriver::nextPhase()
{
    ++phaseIndex;
    const FaultPhase phase = faultPhase(phaseIndex);
    phaseName = phase.name;
    controller.setFaults(phase.faults);
    note(QStringLiteral("phase %1: %2").arg(phaseIndex).arg(phase.name));
    if (phase.hangUpMs > 0 && server.isUp()) {
        HangUp h;
        h.downAt = clock.elapsed();
        hangUps.push_back(h);
        server.hangUp(phase.hangUpMs);
    }
}

// Every hang-up still waiting for the line's return gets the same return time.
void SoakDriver::onLineUp()
{
    note(QStringLiteral("unit: line back"));
    for (HangUp& h : hangUps) {
        if (h.upAt < 0)
            h.upAt = clock.elapsed();
    }
}

// Keeps a partial line in childBuffer across reads and hands on only complete, non-empty lines.
// onChildFinished calls it too, to drain what was written just before exit.
void SoakDriver::onChildOutput()
{
    childBuffer.append(child.readAllStandardOutput());
    int end;
    while ((end = childBuffer.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(childBuffer.left(end)).trimmed();
        childBuffer.remove(0, end + 1);
        if (!line.isEmpty())
            onChildLine(line);
    }
}

// Any line, of any kind, resets the silence clock used by supervise and may raise the longest gap.
void SoakDriver::onChildLine(const QString& line)
{
    const qint64 now = clock.elapsed();
    longestChildGapMs = qMax(longestChildGapMs, now - lastChildLineAt);
    lastChildLineAt = now;
    const QString word = line.section(QLatin1Char(' '), 0, 0);
    const QString rest = line.section(QLatin1Char(' '), 1);

    if (word == QLatin1String("SAMPLE") || word == QLatin1String("FINAL")) {
        // Fields are key=value pairs, e.g. "SAMPLE t=4000 rss=51200 replies=37 working=1"; a value
        // that is not a number reads as 0.
        Fields f;
        for (const QString& pair : rest.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            f.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1).toLongLong());
        if (word == QLatin1String("FINAL")) {
            finalFields = f;
            note(QStringLiteral("window: ") + line);
            return;
        }
        const qint64 replies = f.value(QStringLiteral("replies"));
        const bool working = f.value(QStringLiteral("working")) == 1;
        samples.push_back({now, f.value(QStringLiteral("rss")), replies, working});
        if (firstFields.isEmpty())
            firstFields = f;
        lastFields = f;
        // A hang-up is over once, after the line's return, the window has
        // accepted replies again over a live link.
        for (HangUp& h : hangUps) {
            // For each hang-up whose line is back, the first sample sets the reply baseline and a
            // later sample with working=1 and more replies marks recovery, e.g. baseline 120, then
            // a working sample with 125 replies.
            if (h.upAt < 0 || h.recoveredAt >= 0)
                continue;
            if (h.baselineReplies < 0)
                h.baselineReplies = replies;
            else if (working && replies > h.baselineReplies)
                h.recoveredAt = now;
        }
        if (opt.verbose)
            note(QStringLiteral("window: ") + line);
        return;
    }
    note(QStringLiteral("window: ") + line);
    // Acts only once, in Starting: the first fault phase begins immediately and the run timer is
    // set to minutes times 60000 ms, e.g. 0.5 minutes gives 30000.
    if (word == QLatin1String("READY")) {
        if (stage != Stage::Starting)
            return;
        childReady = true;
        stage = Stage::Running;
        runStartAt = now;
        nextPhase();
        phaseTimer.start();
        runTimer.start(int(opt.minutes * 60000.0));
    } else if (word == QLatin1String("EVENT")) {
        if (opt.verbose) {
            std::printf("  [%7.1f s] %s\n", double(now - runStartAt) / 1000.0, qPrintable(rest));
            std::fflush(stdout);
        }
        // An event starting with "working" ends every returned but unrecovered hang-up at once,
        // without waiting for the next sample.
        if (rest.startsWith(QLatin1String("working"))) {
            for (HangUp& h : hangUps) {
                if (h.upAt >= 0 && h.recoveredAt < 0)
                    h.recoveredAt = now;
            }
        }
    } else if (word == QLatin1String("STUCK")) {
        // The window reported a stuck link: faults stop and the close limit starts counting from
        // now, but the process is not killed, since it is expected to exit by itself.
        stuckReason = rest;
        if (failure.isEmpty())
            failure = QStringLiteral("stuck link: ") + rest + QStringLiteral(" (during phase \"%1\")").arg(phaseName);
        phaseTimer.stop();
        runTimer.stop();
        stage = Stage::Quitting;  // the window ends by itself; wait for it
        quitAt = now;
    } else if (word == QLatin1String("CLOSED")) {
        childClosed = true;
    }
}

// Drains the remaining output first, so a CLOSED or FINAL printed just before exit is counted. If
// fail already set Done, only the exit is recorded. Otherwise the failure is chosen in order: a
// crash, an exit not asked for, a non-zero exit on closing, and then a clean exit without CLOSED.
void SoakDriver::onChildFinished(int code, QProcess::ExitStatus status)
{
    onChildOutput();
    childExited = true;
    childExitCode = code;
    childExitStatus = status;
    note(QStringLiteral("window process ended: %1 %2")
             .arg(status == QProcess::CrashExit ? QStringLiteral("crashed, signal") : QStringLiteral("exit code"))
             .arg(code));
    if (stage == Stage::Done)
        return;
    if (failure.isEmpty()) {
        if (status == QProcess::CrashExit)
            failure = QStringLiteral("the window process crashed (signal %1) during phase \"%2\"").arg(code).arg(phaseName);
        else if (stage != Stage::Quitting)
            failure = QStringLiteral("the window process ended by itself (exit code %1) during phase \"%2\"")
                          .arg(code)
                          .arg(phaseName);
        else if (code != 0)
            failure = QStringLiteral("the window process ended with exit code %1 on closing").arg(code);
        else if (!childClosed)
            failure = QStringLiteral("the window process did not close its window in order");
    }
    stage = Stage::Done;
    loop.exit();
}

// Checks, in order, the window's silence, the close limit while quitting, each hang-up, the
// once-a-minute progress line and, while settling, whether the link works again.
void SoakDriver::supervise()
{
    const qint64 now = clock.elapsed();
    if (stage == Stage::Done)
        return;
    // The silence allowed is larger until READY, since the first window start can be slow.
    const qint64 silentLimit = stage == Stage::Starting ? kStartLimitMs : SilentChildLimitMs;
    if (now - lastChildLineAt > silentLimit) {
        fail(QStringLiteral("the window process stopped reporting for %1 s (hung) during phase \"%2\"")
                 .arg((now - lastChildLineAt) / 1000)
                 .arg(phaseName));
        return;
    }
    if (stage == Stage::Quitting) {
        if (now - quitAt > kCloseLimitMs)
            fail(QStringLiteral("the window process did not end within %1 s of being asked to").arg(kCloseLimitMs / 1000));
        return;
    }
    // A window that has gone quiet is judged by the rule above, not as a stuck link.
    const bool reporting = now - lastChildLineAt <= 3 * 1000 * qint64(opt.sampleSeconds);
    for (size_t i = 0; reporting && i < hangUps.size(); ++i) {
        const HangUp& h = hangUps[i];
        if (h.upAt >= 0 && h.recoveredAt < 0 && now - h.upAt > HangUpRecoveryLimitMs) {
            fail(QStringLiteral("stuck link: hang-up %1 not followed by a working connection within %2 s of the line's return")
                     .arg(i + 1)
                     .arg(HangUpRecoveryLimitMs / 1000));
            return;
        }
        // The unit's line must be back within 30 s of the hang-up.
        if (h.upAt < 0 && now - h.downAt > 30000) {
            fail(QStringLiteral("the simulated unit did not come back after hang-up %1").arg(i + 1));
            return;
        }
    }
    if (stage == Stage::Running && !samples.empty()) {
        const qint64 runMs = now - runStartAt;
        // Prints at most one progress line per check, each minute of run time; reconnections are
        // connects minus the first one, never below 0.
        if (runMs >= qint64(nextMinuteReport) * 60000) {
            const Fields& f = lastFields;
            std::printf("  minute %d: replies %lld, time-outs %lld, reconnections %lld, RSS %.1f MiB\n",
                        nextMinuteReport, f.value(QStringLiteral("replies")), f.value(QStringLiteral("timeouts")),
                        qMax<qint64>(0, f.value(QStringLiteral("connects")) - 1), mib(f.value(QStringLiteral("rss"))));
            std::fflush(stdout);
            ++nextMinuteReport;
        }
    }
    if (stage == Stage::Settling) {
        // Settled: every hang-up over and the window accepting replies over a
        // live link, seen in two reports made after the faults stopped.
        const bool hangUpsOver = std::all_of(hangUps.begin(), hangUps.end(),
                                             [](const HangUp& h) { return h.recoveredAt >= 0; });
        // Samples are pushed in arrival order on a steady clock, so they are sorted by time, as
        // lower_bound needs. first is the earliest sample taken after settling began, and a later
        // working sample must show more replies than it, e.g. 500 then 503.
        const auto first = std::lower_bound(samples.begin(), samples.end(), settleStartAt,
                                            [](const Sample& s, qint64 at) { return s.at < at; });
        const bool working = first != samples.end() &&
                             std::any_of(first + 1, samples.end(), [&first](const Sample& s) {
                                 return s.working && s.replies > first->replies;
                             });
        if (hangUpsOver && working) {
            note(QStringLiteral("settled; asking the window to close"));
            stage = Stage::Quitting;
            quitAt = now;
            // Written to the window process's standard input; from here the close limit applies.
            child.write("QUIT\n");
        } else if (reporting && now - settleStartAt > kSettleLimitMs) {
            fail(QStringLiteral("stuck link: no working connection within %1 s after the faults stopped")
                     .arg(kSettleLimitMs / 1000));
        }
    }
}

// Called when runTimer ends the run: the phase timer stops, so no further hang-up starts, and
// default SimFaults clears every fault before supervise waits for a working link.
void SoakDriver::beginSettle()
{
    stage = Stage::Settling;
    settleStartAt = clock.elapsed();
    phaseTimer.stop();
    phaseName = QStringLiteral("settling, no faults");
    controller.setFaults(SimFaults());
    note(QStringLiteral("run time over: faults off, waiting for a working link"));
}

// Keeps the first reason, and keeps a stuck-link reason apart for the report. Stage is Done before
// the kill, so onChildFinished, if it runs, records the exit and adds no failure.
void SoakDriver::fail(const QString& reason)
{
    if (failure.isEmpty())
        failure = reason;
    if (stuckReason.isEmpty() && reason.startsWith(QLatin1String("stuck link")))
        stuckReason = reason;
    note(QStringLiteral("FAILED: ") + reason);
    phaseTimer.stop();
    runTimer.stop();
    stage = Stage::Done;
    // The loop ends here, so the current silence counts towards the longest gap.
    longestChildGapMs = qMax(longestChildGapMs, clock.elapsed() - lastChildLineAt);
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished(10000);
    }
    loop.exit();
}

// Counts entries equal to text in the window's logg*.txt files under work, the entry being
// everything after the fourth ';'. A line such as "Previous 3 records repeated 2 more times" adds
// 2 for each of the last three entries that match; "Previous record repeated 4 more times" looks
// at only one.
int SoakDriver::countLogEntries(const QString& text) const
{
    const QDir work(QDir(opt.workDir).filePath(QStringLiteral("work")));
    int count = 0;
    for (const QString& name : work.entryList({QStringLiteral("logg*.txt")}, QDir::Files)) {
        QFile f(work.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // A summary line stands for the group of records just above it, repeated.
        static const QRegularExpression repeats(
            QStringLiteral("^Previous (?:(\\d+) records|record) repeated (\\d+) more times?$"));
        QStringList texts;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QString entry = QString::fromUtf8(line).section(QLatin1Char(';'), 4).trimmed();
            const QRegularExpressionMatch m = repeats.match(entry);
            if (m.hasMatch()) {
                const int group = m.captured(1).isEmpty() ? 1 : m.captured(1).toInt();
                count += int(texts.mid(qMax(0, texts.size() - group)).count(text)) * m.captured(2).toInt();
            } else if (entry == text) {
                ++count;
            }
            texts << entry;
        }
    }
    return count;
}

// The last 40 lines of the window's standard error, or empty if the file cannot be opened.
QString SoakDriver::childStderrTail() const
{
    QFile f(QDir(opt.workDir).filePath(QStringLiteral("window-stderr.txt")));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QList<QByteArray> lines = f.readAll().split('\n');
    QStringList tail;
    for (int i = qMax(0, lines.size() - 40); i < lines.size(); ++i)
        tail << QString::fromUtf8(lines[i]);
    return tail.join(QLatin1Char('\n'));
}

int SoakDriver::printReport()
{
    // The run ends when quitting began, or now if it never did; it counts as zero minutes if READY
    // never came.
    const qint64 endAt = quitAt >= 0 ? quitAt : clock.elapsed();
    const double minutesRun = childReady ? double(endAt - runStartAt) / 60000.0 : 0.0;
    // FINAL is preferred, since it is the window's last word; otherwise the last SAMPLE is used.
    const Fields last = !finalFields.isEmpty() ? finalFields : lastFields;
    const auto field = [&last](const char* key) { return last.value(QLatin1String(key)); };

    // RSS: "start" is taken once every fault has been through once, so that
    // what the first pass allocates for good is not counted as growth.
    const qint64 cycleMs = qint64(faultPhaseCount()) * opt.phaseSeconds * 1000;
    // Warm-up lasts one full pass over the fault phases or half the run, whichever is shorter,
    // e.g. 12 phases of 5 s give 60000 ms against 300000 ms for 10 minutes, so it is 60000.
    const qint64 warmEnd = runStartAt + qMin(cycleMs, qint64(opt.minutes * 30000.0));
    qint64 rssFirst = -1, rssStart = -1, rssPeak = 0;
    // Least-squares slope of RSS in KiB against minutes of run, over the samples after warm-up;
    // fewer than three points gives a trend of 0.
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int n = 0;
    for (const Sample& s : samples) {
        const qint64 rss = s.rss;
        if (rssFirst < 0)
            rssFirst = rss;
        rssPeak = qMax(rssPeak, rss);
        if (s.at >= warmEnd) {
            if (rssStart < 0)
                rssStart = rss;
            const double x = double(s.at - runStartAt) / 60000.0;
            sx += x;
            sy += double(rss);
            sxx += x * x;
            sxy += x * double(rss);
            ++n;
        }
    }
    // The end RSS comes from the last report; with no sample after warm-up, the start falls back
    // to the very first sample.
    const qint64 rssEnd = field("rss");
    rssPeak = qMax(rssPeak, rssEnd);
    if (rssStart < 0)
        rssStart = rssFirst;
    const qint64 growth = rssEnd - rssStart;
    const double denom = n * sxx - sx * sx;
    const double slopeKiBPerMin = (n >= 3 && denom > 0) ? (n * sxy - sx * sy) / denom : 0.0;

    // CPU: from the first report (the window built and shown) to the last.
    double cpuShare = -1;
    if (!firstFields.isEmpty()) {
        // The window's CPU share comes from its own cpu and t fields between its first and last
        // report, e.g. 1200 over 60000 gives 2 %.
        const qint64 wall = field("t") - firstFields.value(QStringLiteral("t"));
        if (wall > 0)
            cpuShare = 100.0 * double(field("cpu") - firstFields.value(QStringLiteral("cpu"))) / double(wall);
    }
    // The driver's share is measured over its whole life, setup included.
    const double driverShare = clock.elapsed() > 0 ? 100.0 * double(ownCpuMs()) / double(clock.elapsed()) : 0;

    int recovered = 0;
    qint64 longestHangUpMs = 0;
    for (const HangUp& h : hangUps) {
        if (h.recoveredAt >= 0) {
            ++recovered;
            // Counts from the line dropping, not from its return, so the outage itself is
            // included.
            longestHangUpMs = qMax(longestHangUpMs, h.recoveredAt - h.downAt);
        }
    }
    const int logTimeouts = countLogEntries(QStringLiteral("Device disconnected (timeout)"));
    // A non-zero exit counts as a crash unless a stuck link explains it. Alive also needs READY,
    // no hang or close time-out, and CLOSED seen.
    const bool crashed = childExitStatus == QProcess::CrashExit || (childExited && childExitCode != 0 && stuckReason.isEmpty());
    const bool alive = childReady && !crashed && failure.indexOf(QLatin1String("stopped reporting")) < 0 &&
                       failure.indexOf(QLatin1String("did not end")) < 0 && childClosed;

    std::printf("\nSoak results\n");
    std::printf("  minutes run:           %.2f\n", minutesRun);
    std::printf("  frames sent:           %d (requests the unit received; %d malformed)\n", controller.totalRequests(),
                controller.badFrames());
    std::printf("  replies accepted:      %lld (the unit built %d, dropped %d on purpose)\n", field("replies"),
                controller.repliesBuilt(), controller.repliesDropped());
    std::printf("  time-outs:             %d (\"Device disconnected (timeout)\" entries; status code 3 with the link "
                "down: %lld; line errors: %lld)\n",
                logTimeouts, field("timeouts"), field("lineerrors"));
    std::printf("  reconnections:         %lld (Connect pressed %lld times; longest outage to working link %.1f s)\n",
                qMax<qint64>(0, field("connects") - 1), field("presses"), double(field("longest")) / 1000.0);
    std::printf("  hang-ups:              %d, followed by a working connection: %d (longest %.1f s from hang-up)\n",
                int(hangUps.size()), recovered, double(longestHangUpMs) / 1000.0);
    std::printf("  RSS start / end:       %.2f MiB / %.2f MiB (growth %+lld KiB; at window start %.2f MiB, peak "
                "%.2f MiB; trend after warm-up %+.0f KiB/min)\n",
                mib(rssStart), mib(rssEnd), growth, mib(rssFirst), mib(rssPeak), slopeKiBPerMin);
    if (cpuShare >= 0)
        std::printf("  CPU share of a core:   %.2f %% (window process; the driver with the simulated unit: %.2f %%)\n",
                    cpuShare, driverShare);
    else
        std::printf("  CPU share of a core:   unknown (no reports from the window process)\n");
    std::printf("  alive throughout:      %s (longest gap between the window's reports %.1f s)\n",
                alive ? "yes" : "no", double(longestChildGapMs) / 1000.0);

    bool ok = failure.isEmpty();
    const bool longEnough = opt.minutes >= 10.0;
    // The allowed growth scales with the run's length but never below the base, e.g. 30 minutes
    // allows three times the limit.
    const qint64 rssLimit = qint64(double(RssGrowthLimitKiB) * qMax(1.0, opt.minutes / 10.0));
    const bool rssMet = growth < rssLimit;
    std::printf("Targets\n");
    std::printf("  no crash:                                   %s\n", !crashed && alive ? "met" : "NOT MET");
    if (longEnough || opt.judgeRss)
        std::printf("  RSS growth under %lld KiB:                 %s\n", rssLimit, rssMet ? "met" : "NOT MET");
    else
        std::printf("  RSS growth under 2 MiB per 10 minutes:      not judged (run shorter than 10 minutes)\n");
    // The run ended early unless it went through settling, quitting and an orderly close.
    const bool endedEarly = stage != Stage::Done || !childClosed || quitAt < 0 || settleStartAt < 0;
    if (endedEarly && stuckReason.isEmpty())
        std::printf("  every hang-up followed by a working link:   unknown (the run ended early; %d of %d so far)\n",
                    recovered, int(hangUps.size()));
    else
        std::printf("  every hang-up followed by a working link:   %s (%d of %d)\n",
                    failure.isEmpty() && recovered == int(hangUps.size()) ? "met" : "NOT MET", recovered,
                    int(hangUps.size()));
    // RSS growth fails the exit status only with --judge-rss, even when it is printed as not met.
    if (opt.judgeRss && !rssMet)
        ok = false;
    // A hang-up still unrecovered at the end becomes the failure if nothing else already is.
    if (recovered != int(hangUps.size()) && failure.isEmpty()) {
        failure = QStringLiteral("a hang-up was not followed by a working connection");
        ok = false;
    }

    if (!failure.isEmpty()) {
        std::printf("\nSOAK FAILED: %s\n", qPrintable(failure));
        const QString tail = childStderrTail();
        if (!tail.trimmed().isEmpty())
            std::printf("Last lines of the window's standard error (%s/window-stderr.txt):\n%s\n",
                        qPrintable(opt.workDir), qPrintable(tail));
    } else if (!ok) {
        std::printf("\nSOAK FAILED: RSS grew by %lld KiB\n", growth);
    } else {
        std::printf("\nSoak passed\n");
    }
    std::printf("Events: %s/soak-events.txt\n", qPrintable(opt.workDir));
    std::fflush(stdout);
    // 0 only with no failure and, when judged, RSS growth under its limit.
    return ok ? 0 : 1;
}
