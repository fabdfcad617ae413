/*
 * Opens a raw pseudo-terminal pair for tests and moves bytes through its master side. The
 * constructor makes both ends raw and the master non-blocking. Write retries partial writes until
 * every byte is out or 20 s pass, Read gathers master output until enough has come or the time
 * runs out, and HangUp closes both descriptors. Any failed constructor step closes what was
 * already opened, which leaves IsOk false.
 */
#include "ptypair.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QDeadlineTimer>

PtyPair::PtyPair()
{
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return;
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        HangUp();
        return;
    }
    char name[128] = {};
    if (::ptsname_r(master, name, sizeof name) != 0) {
        HangUp();
        return;
    }
    slavePath = QString::fromLocal8Bit(name);
    slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        HangUp();
        return;
    }
    termios tio;
    // Both ends are made raw, so no echo or line editing changes the bytes in either direction.
    for (int fd : {master, slave}) {
        if (::tcgetattr(fd, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(fd, TCSANOW, &tio);
        }
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair()
{
    HangUp();
}

bool PtyPair::Write(const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qint64 left = bytes.size();
    QDeadlineTimer deadline(20000);
    while (left > 0) {
        const ssize_t n = ::write(master, p, size_t(left));
        if (n > 0) {
            p += n;
            left -= n;
            continue;
        }
        // EAGAIN and EINTR only mean "try again"; any other error ends the write with false.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (deadline.hasExpired())
            return false;
        // Waits up to 50 ms for room in the buffer before the next try.
        pollfd pfd{master, POLLOUT, 0};
        ::poll(&pfd, 1, 50);
    }
    return true;
}

int PtyPair::UnreadBySlave() const
{
    int n = 0;
    // Returns -1 when the ioctl fails, for example once HangUp has closed the slave.
    return ::ioctl(slave, FIONREAD, &n) == 0 ? n : -1;
}

QByteArray PtyPair::ReadNow()
{
    QByteArray out;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(master, buf, sizeof buf);
        // Stops at end of data, or at -1 with EAGAIN once the non-blocking master is empty.
        if (n <= 0)
            break;
        out.append(buf, int(n));
    }
    return out;
}

QByteArray PtyPair::Read(int atLeast, int timeoutMs)
{
    QByteArray out;
    QDeadlineTimer deadline(timeoutMs);
    while (out.size() < atLeast && master >= 0) {
        out += ReadNow();
        if (out.size() >= atLeast || deadline.hasExpired())
            break;
        pollfd pfd{master, POLLIN, 0};
        ::poll(&pfd, 1, 50);
    }
    return out;
}

bool PtyPair::SlaveAttributes(termios* out) const
{
    return slave >= 0 && ::tcgetattr(slave, out) == 0;
}

void PtyPair::HangUp()
{
    if (slave >= 0)
        ::close(slave);
    if (master >= 0)
        ::close(master);
    // Both are reset to -1 so a later call, such as the destructor after an explicit HangUp,
    // closes nothing twice.
    slave = master = -1;
}
