/*
 * Feeds the frames the manager sends into a SimController, stamped with a monotonic clock, and
 * emits its due replies as sig_ReplyBytes. A single-shot timer wakes it for replies that fall due
 * later. While off the line, input is ignored and the timer is stopped. Coming back resets the
 * controller.
 */
#include "sim/offlinepeer.h"

#include "settings/settingsmanager.h"

#include <QTimer>
#include <algorithm>

OfflinePeer::OfflinePeer(SettingsManager* settings, QObject* parent)
    : QObject(parent), settings(settings), dueTimer(new QTimer(this))
{
    clock.start();
    dueTimer->setSingleShot(true);
    connect(dueTimer, &QTimer::timeout, this, &OfflinePeer::deliverDue);
}

void OfflinePeer::procFrameSent(QByteArray data, bool start_timer)
{
    Q_UNUSED(start_timer);
    if (!settings->IsOffline() || !onLine || data.isEmpty())
        return;
    sim.feed(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()), now());
    deliverDue();
}

void OfflinePeer::leaveLine()
{
    onLine = false;
    dueTimer->stop();
}

void OfflinePeer::returnToLine()
{
    if (onLine)
        return;
    sim.reset();
    onLine = true;
}

void OfflinePeer::deliverDue()
{
    if (!onLine)
        return;
    for (const std::vector<uint8_t>& write : sim.takeWrites(now()))
        emit sig_ReplyBytes(QByteArray(reinterpret_cast<const char*>(write.data()), int(write.size())));
    if (sim.hasPendingOutput()) {
        // At least 1 ms so an already-due reply cannot spin the loop, and capped at 60 s so the
        // value fits QTimer's int.
        const int64_t wait = std::max<int64_t>(1, sim.nextDueMs() - now());
        dueTimer->start(int(std::min<int64_t>(wait, 60000)));
    }
}
