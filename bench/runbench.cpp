// quorvel-bench-run: starts a program as a technician would and measures it
// from outside. Prints key=value lines.
//
//   quorvel-bench-run --program PATH [--sim] [--plot] [--starts N] [--seconds S]
//                     [--settle S] [--beside PATH] --workdir DIR
//
// --starts N   N timed starts (after one untimed start that creates the settings
//              and warms the caches): process start to the first top-level
//              window mapped on the X display, and with --sim to the first
//              request on the line.
// --seconds S  one more start, then S seconds measured from --settle seconds
//              after it is up (first request with --sim, else window mapped):
//              CPU share of one core, peak and final RSS, and with --sim the
//              request cadence seen by the simulated controller, beside the
//              same sleeps run bare in a thread of this harness (the floor).
// --sim        serves the simulated controller on a pseudo-terminal and points
//              the program's settings (VCom/Connection) at it.
// --plot       starts the program with --plot (its live plot window open).
// --beside P   runs program P beside the measured one, started first and
//              measured over the same seconds, with QUORVEL_BARE_TICK_MS set to
//              the status pace: the live-label floor meets the same load as
//              the program, so their ratio holds on a busy machine.
#include "benchlink.h"
#include "procstat.h"

#include <QSettings>
#include <QString>

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <numeric>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

// The pacing of the program's serial cycle: a 70 ms turn, then, after each
// accepted reply, the processing handshake runs out its 55 ms guard.
constexpr double kTurnMs = 70.0;
constexpr double kGuardMs = 55.0;
constexpr double kIdealPeriodMs = kTurnMs + kGuardMs;
// A turn without an accepted reply skips the guard wait.
constexpr double kShortPeriodMs = kTurnMs + kGuardMs / 2;
constexpr double kUpLimitMs = 60000.0;

double nowMs()
{
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

struct Options {
    std::string program;
    std::string workdir;
    std::string beside;
    bool sim = false;
    bool plot = false;
    int starts = 0;
    double seconds = 0;
    double settle = 2;
};

bool parse(int argc, char** argv, Options* o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--sim")
            o->sim = true;
        else if (a == "--plot")
            o->plot = true;
        else if (a == "--beside" && hasValue)
            o->beside = argv[++i];
        else if (a == "--program" && hasValue)
            o->program = argv[++i];
        else if (a == "--workdir" && hasValue)
            o->workdir = argv[++i];
        else if (a == "--starts" && hasValue)
            o->starts = std::atoi(argv[++i]);
        else if (a == "--seconds" && hasValue)
            o->seconds = std::atof(argv[++i]);
        else if (a == "--settle" && hasValue)
            o->settle = std::atof(argv[++i]);
        else
            return false;
    }
    return !o->program.empty() && !o->workdir.empty() && o->starts >= 0 && o->seconds >= 0;
}

// Reports the first top-level window mapped on the display after arm().
class MapWatch
{
public:
    MapWatch()
    {
        if (std::getenv("DISPLAY"))
            display = XOpenDisplay(nullptr);
        if (display) {
            XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
            XSync(display, False);
        }
    }
    ~MapWatch()
    {
        if (display)
            XCloseDisplay(display);
    }
    bool available() const { return display != nullptr; }
    int fd() const { return display ? ConnectionNumber(display) : -1; }

    void arm()
    {
        mappedAt = -1;
        if (!display)
            return;
        XSync(display, False);
        while (XPending(display)) {
            XEvent e;
            XNextEvent(display, &e);
        }
    }

    void poll(double now)
    {
        if (!display)
            return;
        while (XPending(display)) {
            XEvent e;
            XNextEvent(display, &e);
            if (e.type == MapNotify && e.xmap.event == DefaultRootWindow(display) && !e.xmap.override_redirect
                && mappedAt < 0)
                mappedAt = now;
        }
    }

    double mappedAt = -1;

private:
    Display* display = nullptr;
};

void makePath(const std::string& path)
{
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        ::mkdir(path.substr(0, at).c_str(), 0755);
    ::mkdir(path.c_str(), 0755);
}

// What to start: a program with its arguments and one environment variable,
// in its own working directory and settings location under workdir.
struct Command {
    std::string program;
    std::vector<std::string> args;
    std::string workdir;
    bool sim = false;
    std::string envName;
    std::string envValue;
};

Command programCommand(const Options& o)
{
    Command c{o.program, {}, o.workdir, o.sim, {}, {}};
    if (o.plot)
        c.args.push_back("--plot");
    return c;
}

// One run of a program under observation.
class Launch
{
public:
    Launch(const Command& c, MapWatch& watch) : options(c), map(watch) {}
    ~Launch() { stop(); }

    bool start()
    {
        const std::string run = options.workdir + "/run";
        const std::string config = options.workdir + "/config";
        makePath(run);
        makePath(config);
        if (options.sim) {
            link = std::make_unique<BenchLink>();
            if (!link->open()) {
                std::fprintf(stderr, "quorvel-bench-run: no pseudo-terminal\n");
                return false;
            }
            QSettings ini(QString::fromStdString(config + "/QuorvelEngineeringAB/Quorvel-GUI.ini"),
                          QSettings::IniFormat);
            ini.setValue(QStringLiteral("VCom/Connection"), QString::fromStdString(link->slavePath()));
            ini.sync();
        }
        std::remove((run + "/logg.txt").c_str());
        map.arm();
        startedAt = nowMs();
        pid = ::fork();
        if (pid < 0)
            return false;
        if (pid == 0) {
            if (::chdir(run.c_str()) != 0)
                ::_exit(126);
            ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
            const int err = ::open((options.workdir + "/program.err").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            const int nul = ::open("/dev/null", O_RDWR);
            if (err >= 0 && nul >= 0) {
                ::dup2(nul, 0);
                ::dup2(nul, 1);
                ::dup2(err, 2);
            }
            if (!options.envName.empty())
                ::setenv(options.envName.c_str(), options.envValue.c_str(), 1);
            std::vector<char*> argv{const_cast<char*>(options.program.c_str())};
            for (const std::string& a : options.args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(options.program.c_str(), argv.data());
            ::_exit(127);
        }
        return true;
    }

    // Serves the line and watches the display until the deadline.
    void pump(double until)
    {
        for (;;) {
            const double now = nowMs();
            if (now >= until || !alive())
                return;
            pollfd fds[2];
            int n = 0;
            if (map.available())
                fds[n++] = {map.fd(), POLLIN, 0};
            if (link)
                fds[n++] = {link->fd(), short(POLLIN | (link->wantsWrite() ? POLLOUT : 0)), 0};
            int timeout = int(std::ceil(until - now));
            if (link) {
                const int due = link->msUntilDue(now);
                if (due >= 0)
                    timeout = std::min(timeout, due);
            }
            ::poll(fds, nfds_t(n), std::min(timeout, 50));
            const double t = nowMs();
            map.poll(t);
            if (link) {
                link->service(t);
                if (firstRequestAt < 0 && !link->requestTimes().empty())
                    firstRequestAt = link->requestTimes().front();
            }
        }
    }

    // Waits until the program is up: window mapped (when a display is there)
    // and, with the simulated controller, its first request on the line.
    bool waitUp()
    {
        const double limit = startedAt + kUpLimitMs;
        while (nowMs() < limit && alive()) {
            const bool mapped = !map.available() || map.mappedAt >= 0;
            const bool talking = !link || firstRequestAt >= 0;
            if (mapped && talking)
                return true;
            pump(std::min(limit, nowMs() + 10));
        }
        return false;
    }

    bool alive()
    {
        if (pid <= 0)
            return false;
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "quorvel-bench-run: %s ended early (status %d)\n", options.program.c_str(), status);
            pid = -1;
            return false;
        }
        return true;
    }

    // SIGTERM, as a desktop session's end sends it; the line is still served
    // while the program closes.
    void stop()
    {
        if (pid <= 0)
            return;
        const pid_t child = pid;
        pid = -1;
        ::kill(child, SIGTERM);
        const double limit = nowMs() + 20000;
        int status = 0;
        while (::waitpid(child, &status, WNOHANG) == 0) {
            if (nowMs() > limit) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                break;
            }
            if (link)
                link->service(nowMs());
            ::usleep(5000);
        }
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    double mapMs() const { return map.mappedAt < 0 ? -1 : map.mappedAt - startedAt; }
    double firstRequestMs() const { return firstRequestAt < 0 ? -1 : firstRequestAt - startedAt; }

    const Command options;
    MapWatch& map;
    std::unique_ptr<BenchLink> link;
    pid_t pid = -1;
    double startedAt = 0;
    double firstRequestAt = -1;
    int exitCode = -1;
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const double rank = p / 100.0 * double(v.size() - 1);
    const size_t lo = size_t(std::floor(rank));
    const size_t hi = std::min(v.size() - 1, lo + 1);
    return v[lo] + (v[hi] - v[lo]) * (rank - double(lo));
}

int countInFile(const std::string& path, const std::string& needle)
{
    std::ifstream in(path);
    std::string line;
    int count = 0;
    while (std::getline(in, line))
        if (line.find(needle) != std::string::npos)
            ++count;
    return count;
}

// The pacing alone: a thread sleeping like the manager's serial cycle (the
// 55 ms guard, then the 70 ms turn), run beside the program so that both meet
// the same machine. Its periods are the floor of the program's.
class PacingFloor
{
public:
    PacingFloor()
        : worker([this] {
              while (!stopped.load()) {
                  marks.push_back(nowMs());
                  std::this_thread::sleep_for(std::chrono::milliseconds(55));
                  std::this_thread::sleep_for(std::chrono::milliseconds(70));
              }
          })
    {
    }
    // Periods between the marks inside [from, to].
    std::vector<double> stop(double from, double to)
    {
        stopped.store(true);
        worker.join();
        std::vector<double> periods;
        for (size_t i = 1; i < marks.size(); ++i)
            if (marks[i - 1] >= from && marks[i] <= to)
                periods.push_back(marks[i] - marks[i - 1]);
        return periods;
    }

private:
    std::atomic<bool> stopped{false};
    std::vector<double> marks;  // written by the worker only, read after join
    std::thread worker;
};

bool measureStarts(const Options& o, MapWatch& watch)
{
    std::vector<double> maps;
    std::vector<double> firsts;
    for (int i = 0; i <= o.starts; ++i) {
        Launch launch(programCommand(o), watch);
        if (!launch.start() || !launch.waitUp())
            return false;
        if (i == 0)
            continue;  // creates the settings and warms the caches
        if (launch.mapMs() >= 0)
            maps.push_back(launch.mapMs());
        if (launch.firstRequestMs() >= 0)
            firsts.push_back(launch.firstRequestMs());
    }
    std::printf("starts=%d\n", o.starts);
    if (!maps.empty())
        std::printf("startup_map_ms_median=%.1f\nstartup_map_ms_min=%.1f\nstartup_map_ms_max=%.1f\n",
                    percentile(maps, 50), percentile(maps, 0), percentile(maps, 100));
    if (!firsts.empty())
        std::printf("first_frame_ms_median=%.1f\nfirst_frame_ms_min=%.1f\nfirst_frame_ms_max=%.1f\n",
                    percentile(firsts, 50), percentile(firsts, 0), percentile(firsts, 100));
    return true;
}

bool measureRun(const Options& o, MapWatch& watch)
{
    // The program beside goes first: it is up and settled by the time the
    // measured one is, and needs no serving meanwhile.
    std::unique_ptr<Launch> beside;
    if (!o.beside.empty()) {
        const Command c{o.beside, {}, o.workdir + "/beside", false, "QUORVEL_BARE_TICK_MS",
                        std::to_string(int(kIdealPeriodMs))};
        beside = std::make_unique<Launch>(c, watch);
        if (!beside->start() || !beside->waitUp())
            return false;
    }
    Launch launch(programCommand(o), watch);
    if (!launch.start() || !launch.waitUp())
        return false;
    const double upAt = launch.link ? launch.firstRequestAt : launch.startedAt + std::max(0.0, launch.mapMs());
    launch.pump(upAt + o.settle * 1000.0);
    if (!launch.alive() || (beside && !beside->alive()))
        return false;

    std::unique_ptr<PacingFloor> floor;
    if (launch.link)
        floor = std::make_unique<PacingFloor>();
    const double t0 = nowMs();
    const double cpu0 = cpuTimeMs(launch.pid);
    const double besideCpu0 = beside ? cpuTimeMs(beside->pid) : 0.0;
    const std::map<std::string, double> threads0 = threadCpuTimeMs(launch.pid);
    launch.pump(t0 + o.seconds * 1000.0);
    if (!launch.alive() || (beside && !beside->alive()))
        return false;
    const double t1 = nowMs();
    const double cpu1 = cpuTimeMs(launch.pid);
    const double besideCpu1 = beside ? cpuTimeMs(beside->pid) : 0.0;
    const std::map<std::string, double> threads1 = threadCpuTimeMs(launch.pid);
    const long hwm = statusKiB(launch.pid, "VmHWM");
    const long rss = statusKiB(launch.pid, "VmRSS");
    const long threads = statusValue(launch.pid, "Threads");

    const double wallMs = t1 - t0;
    std::printf("run_seconds=%.1f\n", wallMs / 1000.0);
    std::printf("cpu_ms=%.1f\ncpu_percent=%.3f\n", cpu1 - cpu0, 100.0 * (cpu1 - cpu0) / wallMs);
    if (beside) {
        std::printf("beside_cpu_ms=%.1f\nbeside_cpu_percent=%.3f\n", besideCpu1 - besideCpu0,
                    100.0 * (besideCpu1 - besideCpu0) / wallMs);
        if (besideCpu1 > besideCpu0)
            std::printf("cpu_ratio_to_beside=%.2f\n", (cpu1 - cpu0) / (besideCpu1 - besideCpu0));
    }
    std::printf("hwm_kib=%ld\nrss_kib=%ld\nthreads=%ld\n", hwm, rss, threads);
    // Where the time went, by thread name (threads that ended meanwhile are missing).
    for (const auto& entry : threads1) {
        const auto before = threads0.find(entry.first);
        const double used = entry.second - (before == threads0.end() ? 0.0 : before->second);
        std::string key = entry.first;
        std::replace(key.begin(), key.end(), ' ', '_');
        std::printf("thread_cpu_ms.%s=%.1f\n", key.c_str(), used);
    }

    if (launch.link) {
        std::vector<double> inWindow;
        for (double t : launch.link->requestTimes())
            if (t >= t0 && t <= t1)
                inWindow.push_back(t);
        std::vector<double> periods;
        int shortPeriods = 0;
        int lateWrites = 0;
        for (size_t i = 1; i < inWindow.size(); ++i) {
            periods.push_back(inWindow[i] - inWindow[i - 1]);
            if (periods.back() >= kShortPeriodMs)
                continue;
            // A request that reached the line late (the GUI thread writes it)
            // makes a long period and then a short one that together keep the
            // pace: no reply was skipped.
            const size_t n = periods.size();
            if (n >= 2 && periods[n - 2] + periods[n - 1] >= 2 * kIdealPeriodMs - kGuardMs / 2)
                ++lateWrites;
            else
                ++shortPeriods;
        }
        const SimController& sim = launch.link->controller();
        std::printf("requests=%zu\nrequests_per_s=%.2f\n", inWindow.size(), double(inWindow.size()) * 1000.0 / wallMs);
        std::printf("ideal_period_ms=%.0f\nideal_requests_per_s=%.2f\n", kIdealPeriodMs, 1000.0 / kIdealPeriodMs);
        std::printf("period_median_ms=%.1f\nperiod_p99_ms=%.1f\nperiod_max_ms=%.1f\n", percentile(periods, 50),
                    percentile(periods, 99), percentile(periods, 100));
        std::printf("turns_without_reply=%d\nlate_writes=%d\n", shortPeriods, lateWrites);
        const std::vector<double> floorPeriods = floor->stop(t0, t1);
        std::printf("floor_period_median_ms=%.1f\nfloor_period_p99_ms=%.1f\nfloor_per_s=%.2f\n",
                    percentile(floorPeriods, 50), percentile(floorPeriods, 99),
                    floorPeriods.empty() ? 0.0 : 1000.0 * double(floorPeriods.size()) /
                        std::accumulate(floorPeriods.begin(), floorPeriods.end(), 0.0));
        if (std::getenv("QUORVEL_BENCH_PERIODS"))
            for (size_t i = 0; i < periods.size(); ++i)
                std::printf("period.%zu=%.1f@%.0f\n", i, periods[i], inWindow[i + 1] - t0);
        std::printf("replies_built=%d\nbad_frames=%d\n", sim.repliesBuilt(), sim.badFrames());
    }
    launch.stop();
    if (beside)
        beside->stop();
    std::printf("exit_code=%d\n", launch.exitCode);
    if (launch.link)
        std::printf("link_drops=%d\n", countInFile(o.workdir + "/run/logg.txt", "Device disconnected"));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, &o)) {
        std::fprintf(stderr,
                     "usage: quorvel-bench-run --program PATH --workdir DIR [--sim] [--plot] [--starts N] "
                     "[--seconds S] [--settle S] [--beside PATH]\n");
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    MapWatch watch;
    if (!watch.available())
        std::fprintf(stderr, "quorvel-bench-run: no X display: start-up to a mapped window is not measured\n");
    if (o.starts > 0 && !measureStarts(o, watch))
        return 1;
    if (o.seconds > 0 && !measureRun(o, watch))
        return 1;
    return 0;
}
