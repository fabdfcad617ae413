/*
 * Turns SIGINT and SIGTERM into a Qt signal by the self-pipe method: the constructor makes one
 * non-blocking pipe per process, watches its read end with a QSocketNotifier and installs a
 * handler that writes the signal number as one byte. procPipeReadable drains the pipe on the GUI
 * thread and emits sig_TerminationRequested once per byte. The destructor restores the default
 * handling.
 */
#include "app/signalbridge.h"

#include <QSocketNotifier>
#include <QtDebug>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int pipeFds[2] = {-1, -1};

extern "C" void onTerminationSignal(int signalNumber)
{
    // write() may set errno, which the interrupted code could be about to read.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Nothing but write() here: the handler must be async-signal-safe.
    [[maybe_unused]] ssize_t ignored = ::write(pipeFds[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

SignalBridge::SignalBridge(QObject* parent) : QObject(parent)
{
    // The pipe is static and made once; when that fails no handler is installed and isActive()
    // stays false.
    if (pipeFds[0] < 0 && ::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("SignalBridge: no pipe for termination signals");
        return;
    }
    notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &SignalBridge::procPipeReadable);

    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

SignalBridge::~SignalBridge()
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

void SignalBridge::procPipeReadable()
{
    unsigned char byte = 0;
    // The pipe is non-blocking, so the loop ends once it is empty; two quick signals emit twice.
    while (::read(pipeFds[0], &byte, 1) == 1)
        emit sig_TerminationRequested(byte);
}
