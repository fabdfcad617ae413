/*
 * Opens a pseudo-terminal pair in raw mode, passes bytes the program writes on the slave side into
 * the simulated controller, stamps each new request with its arrival time, and queues due replies
 * for non-blocking writes on the master. open must succeed before service is called, and service
 * reads, collects replies, then flushes.
 */
#include "benchlink.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

BenchLink::~BenchLink()
{
    // Descriptors stay -1 until open sets them, so only ones actually opened are closed, even
    // after a failed open.
    for (int f : {master, slaveFd})
        if (f >= 0)
            ::close(f);
}

bool BenchLink::open()
{
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return false;
    char name[128] = {};
    if (::ptsname_r(master, name, sizeof name) != 0)
        return false;
    slave = name;
    slaveFd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slaveFd < 0)
        return false;
    termios tio;
    // Both ends go raw so the line discipline neither echoes nor translates bytes.
    for (int f : {master, slaveFd}) {
        if (::tcgetattr(f, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(f, TCSANOW, &tio);
        }
    }
    // With a non-blocking master, the read loop in service stops at an empty line instead of
    // waiting.
    return ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK) == 0;
}

void BenchLink::service(double nowMs)
{
    const int64_t now = int64_t(nowMs);
    uint8_t buffer[512];
    for (;;) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        // One read may complete several frames; each new request gets this read's time, e.g. a
        // count going from 4 to 6 adds two entries.
        const int before = sim.totalRequests();
        sim.feed(buffer, size_t(n), now);
        for (int i = before; i < sim.totalRequests(); ++i)
            requests.push_back(nowMs);
    }
    for (const auto& write : sim.takeWrites(now))
        out.insert(out.end(), write.begin(), write.end());
    writeOut();
}

int BenchLink::msUntilDue(double nowMs) const
{
    const int64_t due = sim.nextDueMs();
    if (due < 0)
        return -1;
    const double wait = double(due) - nowMs;
    // Rounds up so poll never wakes early: due 1000 and now 998.4 give 3.
    return wait <= 0 ? 0 : int(wait) + 1;
}

void BenchLink::writeOut()
{
    while (!out.empty()) {
        const ssize_t n = ::write(master, out.data(), out.size());
        if (n > 0) {
            // A partial write drops only the written prefix; the rest waits for POLLOUT.
            out.erase(out.begin(), out.begin() + n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;  // full: the poll loop waits until the line takes more
    }
}
