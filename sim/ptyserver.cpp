/*
 * Runs a SimController behind a non-blocking pseudo-terminal master. onReadable drains the master
 * into controller->feed(). serviceController collects due replies into outBuffer, writes what the
 * terminal accepts and re-arms dueTimer for the next due reply. hangUp closes the terminal and its
 * stable link. comeBack is reached from returnTimer or returnNow; while running is set, it resets
 * the controller and opens a fresh terminal. A reply that requests a hang-up starts hangupTimer.
 */
#include "sim/ptyserver.h"

#include "sim/simcontroller.h"

#include <QDebug>
#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Replies nobody reads pile up in the terminal; beyond this they are dropped.
constexpr int kMaxBacklog = 64 * 1024;
// Time between the reply that triggers a hang-up and the hang-up itself, so
// that the reply reaches the line first.
constexpr int kHangupDelayMs = 100;

void setCloseOnExec(int fd)
{
    // FD_CLOEXEC closes the descriptor in any program started by exec, so child processes do not
    // keep the terminal open after a hang-up.
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0)
        ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

} // namespace

PtyServer::PtyServer(SimController* c, QObject* parent) : QObject(parent), controller(c)
{
    clock.start();
    dueTimer.setSingleShot(true);
    returnTimer.setSingleShot(true);
    hangupTimer.setSingleShot(true);
    connect(&dueTimer, &QTimer::timeout, this, [this] { serviceController(); });
    connect(&returnTimer, &QTimer::timeout, this, [this] { comeBack(); });
    // hangupMs is read when the timer fires, so the faults in force at that moment set how long
    // the line stays down.
    connect(&hangupTimer, &QTimer::timeout, this, [this] { hangUp(controller->faults().hangupMs); });
}

PtyServer::~PtyServer()
{
    stop();
}

bool PtyServer::start(const QString& stableLink)
{
    // Restarting first tears down any existing terminal and link.
    stop();
    link = stableLink;
    if (!openPty())
        return false;
    // running gates comeBack, so a stopped server never reopens from a return that was still
    // pending.
    running = true;
    return true;
}

void PtyServer::stop()
{
    running = false;
    dueTimer.stop();
    returnTimer.stop();
    hangupTimer.stop();
    closePty();
    removeLink();
}

bool PtyServer::openPty()
{
    const int m = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m < 0) {
        error = QStringLiteral("posix_openpt: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    char name[128];
    // grantpt and unlockpt make the slave openable, and ptsname_r copies its path into the
    // 128-byte buffer.
    if (::grantpt(m) != 0 || ::unlockpt(m) != 0 || ::ptsname_r(m, name, sizeof name) != 0) {
        error = QStringLiteral("pseudo-terminal setup: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        ::close(m);
        return false;
    }
    const int s = ::open(name, O_RDWR | O_NOCTTY);
    if (s < 0) {
        error = QStringLiteral("open %1: %2").arg(QString::fromLocal8Bit(name), QString::fromLocal8Bit(std::strerror(errno)));
        ::close(m);
        return false;
    }
    // Raw: no echo of replies back to the controller, no line editing, all 256 byte values pass.
    termios tio;
    if (::tcgetattr(s, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B115200);
        ::cfsetospeed(&tio, B115200);
        ::tcsetattr(s, TCSANOW, &tio);
    }
    ::fcntl(m, F_SETFL, ::fcntl(m, F_GETFL) | O_NONBLOCK);
    setCloseOnExec(m);
    setCloseOnExec(s);

    masterFd = m;
    slaveFd = s;
    slave = QString::fromLocal8Bit(name);
    // A new terminal starts without the previous one's unsent backlog.
    outBuffer.clear();

    readNotifier = new QSocketNotifier(masterFd, QSocketNotifier::Read, this);
    connect(readNotifier, &QSocketNotifier::activated, this, [this] { onReadable(); });
    writeNotifier = new QSocketNotifier(masterFd, QSocketNotifier::Write, this);
    // Only writeOut enables this, and only while bytes wait; an always-writable master would
    // otherwise fire on every loop pass.
    writeNotifier->setEnabled(false);
    connect(writeNotifier, &QSocketNotifier::activated, this, [this] { onWritable(); });

    // A failed link makes the whole open fail, and the terminal just made is closed again.
    if (!link.isEmpty() && !updateLink()) {
        closePty();
        return false;
    }
    return true;
}

void PtyServer::closePty()
{
    // The notifiers are deleted before the descriptor they watch is closed.
    delete readNotifier;
    readNotifier = nullptr;
    delete writeNotifier;
    writeNotifier = nullptr;
    if (masterFd >= 0)
        ::close(masterFd);
    if (slaveFd >= 0)
        ::close(slaveFd);
    masterFd = slaveFd = -1;
    outBuffer.clear();
}

bool PtyServer::updateLink()
{
    // Replace atomically, so a client never finds the link missing while the line is up.
    const QByteArray target = QFile::encodeName(slave);
    const QByteArray path = QFile::encodeName(link);
    // The temporary name carries the process id. A leftover from an earlier failed attempt is
    // unlinked before symlink reuses the name.
    const QByteArray tmp = path + ".tmp" + QByteArray::number(qint64(::getpid()));
    ::unlink(tmp.constData());
    if (::symlink(target.constData(), tmp.constData()) != 0 || ::rename(tmp.constData(), path.constData()) != 0) {
        error = QStringLiteral("link %1: %2").arg(link, QString::fromLocal8Bit(std::strerror(errno)));
        ::unlink(tmp.constData());
        return false;
    }
    return true;
}

void PtyServer::removeLink()
{
    if (link.isEmpty())
        return;
    // Only our own link: another server may have taken the path meanwhile.
    const QByteArray path = QFile::encodeName(link);
    char target[256];
    // readlink does not add a terminator, so one byte is kept for it. A longer target is truncated
    // and then never matches slave.
    const ssize_t n = ::readlink(path.constData(), target, sizeof target - 1);
    if (n > 0) {
        target[n] = '\0';
        if (QString::fromLocal8Bit(target) == slave)
            ::unlink(path.constData());
    }
}

void PtyServer::hangUp(int downMs)
{
    if (downMs < 0)
        returnTimer.stop();  // down for good, even if a hang-up already runs
    if (masterFd < 0)
        return;
    // Queued output and a scheduled hang-up are abandoned. The controller's own queue is cleared
    // later by reset() in comeBack.
    hangupTimer.stop();
    dueTimer.stop();
    // removeLink compares against slave, which closePty leaves untouched, so the order here does
    // not matter for the check.
    removeLink();
    closePty();
    emit lineDown();
    if (downMs >= 0)
        returnTimer.start(downMs);
}

void PtyServer::returnNow()
{
    // Does nothing while the line is up.
    if (masterFd >= 0)
        return;
    returnTimer.stop();
    comeBack();
}

void PtyServer::comeBack()
{
    if (!running)
        return;
    controller->reset();  // a unit that comes back has restarted
    if (!openPty()) {
        qWarning().noquote() << "Simulated controller could not come back:" << error;
        return;
    }
    emit lineUp(slave);
}

void PtyServer::onReadable()
{
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(masterFd, buf, sizeof buf);
        if (n > 0) {
            controller->feed(reinterpret_cast<const uint8_t*>(buf), size_t(n), now());
            continue;
        }
        // An interrupted read is simply retried.
        if (n < 0 && errno == EINTR)
            continue;
        // A drained non-blocking master is the normal way out of the loop.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // End of file or an error despite our own slave descriptor: stop
        // listening rather than spin on a notifier that never calms down.
        qWarning().noquote() << "Simulated controller: terminal read failed:"
                             << (n == 0 ? QStringLiteral("end of file") : QString::fromLocal8Bit(std::strerror(errno)));
        readNotifier->setEnabled(false);
        break;
    }
    // Replies produced by the frames just fed go out at once instead of waiting for dueTimer.
    serviceController();
}

void PtyServer::serviceController()
{
    if (masterFd < 0)
        return;
    for (const auto& w : controller->takeWrites(now()))
        outBuffer.append(reinterpret_cast<const char*>(w.data()), int(w.size()));
    // The whole backlog is discarded, not just the excess: once a stalled reader lets it pass
    // 65536 bytes, the buffer starts empty again.
    if (outBuffer.size() > kMaxBacklog) {
        qWarning() << "Simulated controller: nobody reads the terminal; dropping" << outBuffer.size() << "bytes";
        outBuffer.clear();
    }
    writeOut();
    // takeHangupRequest clears the flag, so a request made while hangupTimer already runs is
    // consumed without restarting the timer.
    if (controller->takeHangupRequest() && !hangupTimer.isActive())
        hangupTimer.start(kHangupDelayMs);
    scheduleDue();
}

void PtyServer::writeOut()
{
    while (!outBuffer.isEmpty()) {
        // A partial write removes only what was taken, and the loop retries the rest until the
        // terminal stops accepting.
        const ssize_t n = ::write(masterFd, outBuffer.constData(), size_t(outBuffer.size()));
        if (n > 0) {
            outBuffer.remove(0, int(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            qWarning().noquote() << "Simulated controller: terminal write failed:" << QString::fromLocal8Bit(std::strerror(errno));
        break;
    }
    // writeNotifier is null once the terminal is closed.
    if (writeNotifier)
        writeNotifier->setEnabled(!outBuffer.isEmpty());
}

void PtyServer::onWritable()
{
    writeOut();
}

void PtyServer::scheduleDue()
{
    const int64_t due = controller->nextDueMs();
    if (due < 0) {
        dueTimer.stop();
        return;
    }
    const int64_t wait = due - now();
    // Clamped to 0..60000 ms: an overdue reply fires on the next loop pass, and a far one is
    // re-checked within a minute.
    dueTimer.start(int(qBound<int64_t>(0, wait, 60000)));
}
