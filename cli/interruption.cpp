/*
 * Turns SIGINT and SIGTERM into the interrupted() signal through a pipe: the handler writes one
 * byte, and a QSocketNotifier on the read end wakes the event loop, which drains the pipe and sets
 * happened().
 */
#include "cli/interruption.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int pipeEnds[2] = {-1, -1};
struct sigaction previousInt {};
struct sigaction previousTerm {};

void onSignal(int)
{
    const char c = 1;
    const ssize_t ignored = ::write(pipeEnds[1], &c, 1);
    (void)ignored;
}

} // namespace

Interruption::Interruption(QObject* parent) : QObject(parent)
{
    // The pipe is shared by every instance and created only once. If it cannot be created, no
    // handler is installed and the destructor restores nothing.
    if (pipeEnds[0] < 0 && ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, &previousInt);
    ::sigaction(SIGTERM, &sa, &previousTerm);
    notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        // The read end is non-blocking, so this loop empties the bytes left by repeated signals
        // and then stops instead of waiting.
        while (::read(pipeEnds[0], buffer, sizeof buffer) > 0) {
        }
        seen = true;
        emit interrupted();
    });
}

Interruption::~Interruption()
{
    if (!notifier)
        return;
    ::sigaction(SIGINT, &previousInt, nullptr);
    ::sigaction(SIGTERM, &previousTerm, nullptr);
}
