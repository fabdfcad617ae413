#ifndef OFFLINEPEER_H
#define OFFLINEPEER_H

// The built-in simulated controller of offline mode. It takes the frames the
// manager sends and hands the replies back as received bytes, so they travel
// the same receive path (frame cutting, ring, acceptance) as a real unit's.
// Its line leaves while the unit sits in its boot loader (BootLoaderSwitch):
// frames sent meanwhile go nowhere, as on an unplugged port.

#include "sim/simcontroller.h"
#include "sim/simunitline.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>

class QTimer;
class SettingsManager;

class OfflinePeer : public QObject, public SimUnitLine
{
    Q_OBJECT
public:
    explicit OfflinePeer(SettingsManager* settings, QObject* parent = nullptr);

    SimController& Controller() { return sim; }

    bool isOnLine() const { return onLine; }
    void leaveLine() override;
    // The unit restarts: partial input and pending replies are forgotten.
    void returnToLine() override;

public slots:
    // Connected to the manager's transmit signal; ignored unless offline.
    void procFrameSent(QByteArray data, bool start_timer);

signals:
    void sig_ReplyBytes(QByteArray bytes);

private:
    void deliverDue();
    int64_t now() const { return clock.elapsed(); }

    SettingsManager* settings;
    SimController sim;
    QElapsedTimer clock;
    QTimer* dueTimer;
    bool onLine = true;
};

#endif
