#ifndef FIRMWAREUNITLINK_H
#define FIRMWAREUNITLINK_H

// What the firmware transaction needs of the link to the unit. The window and
// the command line each have their own channel, manager and reply handling;
// each gives the transaction this view of them. Replies reach the transaction
// through FirmwareTransaction::procUnitReply, after the link has taken them in.

#include "console/statusrecord.h"
#include "link/msgtypes.h"

#include <QList>
#include <QString>

class FirmwareUnitLink
{
public:
    virtual ~FirmwareUnitLink() = default;

    virtual bool isConnected() const = 0;
    // What the unit reported last on this link.
    virtual param_t deviceParams() const = 0;
    virtual StatusRecord statusRecord() const = 0;
    virtual QString firmwareVersionText() const = 0;

    virtual void requestParams() = 0;
    // Drops the writes and commands still queued; returns how many went.
    virtual int dropQueuedWrites() = 0;
    // Holds (true) or resumes polling and the reply watchdog.
    virtual void holdPolling(bool hold) = 0;
    // Queues the boot-loader command (sent once polling resumes).
    virtual void sendBootLoaderCommand() = 0;
    // The download worker runs: polling resumes so the command goes out, and
    // from now on the link tells the transaction (procBootLoaderMode) when the
    // unit has had time to leave. downloadEnded() ends that.
    virtual void downloadStarted() = 0;
    virtual void downloadEnded() = 0;

    // Writes the identifiers' values; after the last acknowledgement the link
    // reads the image back, and writesAcknowledged() holds from then on.
    virtual void writeParams(const QList<int>& ids, const param_t& params) = 0;
    virtual bool writesAcknowledged() const = 0;

    // The unit left for its boot loader: the link is closed and shown down,
    // and nothing but the transaction reconnects it.
    virtual void takeOffline() = 0;
    // One attempt to reach the returning unit on its port; true when connected.
    virtual bool reconnect() = 0;
    // The procedure ends without the unit: the link stays down, ready for the
    // operator to connect again.
    virtual void leaveDown() = 0;
};

#endif
