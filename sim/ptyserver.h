#ifndef PTYSERVER_H
#define PTYSERVER_H

// Serves a SimController over a pseudo-terminal, as a USB virtual serial port
// would: clients open the slave side, write requests and read replies.
//
// The server keeps a slave descriptor of its own open, so a client closing the
// terminal never leaves the master in its end-of-file state (where every read
// fails at once and the notifier would spin).
//
// Hang-up imitates an unplug: the master is closed, so clients see end of file
// or read errors and the terminal node disappears. On return a new terminal is
// made; its number may differ, so clients reconnect through the optional
// stable link, a symbolic link that always names the current slave (like the
// by-id links of real serial devices).
//
// As the boot loader's line, leaving is a hang-up until returnNow().
//
// Runs in the thread that owns it (socket notifiers and timers).

#include "sim/simunitline.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class QSocketNotifier;
class SimController;

class PtyServer : public QObject, public SimUnitLine
{
    Q_OBJECT
public:
    explicit PtyServer(SimController* controller, QObject* parent = nullptr);
    ~PtyServer() override;

    // Creates the terminal (and the stable link when a path is given).
    bool start(const QString& stableLink = QString());
    void stop();

    // Drops the line now and brings it back after downMs (a power-cycled unit);
    // a negative downMs keeps it down until returnNow().
    void hangUp(int downMs);
    // Brings a dropped line back at once, as a unit restarting.
    void returnNow();

    void leaveLine() override { hangUp(-1); }
    void returnToLine() override { returnNow(); }

    bool isUp() const { return masterFd >= 0; }
    QString slavePath() const { return slave; }
    // The path a client should open: the stable link if there is one.
    QString clientPath() const { return link.isEmpty() ? slave : link; }
    QString errorString() const { return error; }

signals:
    void lineDown();
    void lineUp(const QString& slavePath);

private:
    bool openPty();
    void closePty();
    bool updateLink();
    void removeLink();
    void onReadable();
    void onWritable();
    void serviceController();
    void writeOut();
    void scheduleDue();
    void comeBack();
    int64_t now() const { return clock.elapsed(); }

    SimController* controller;
    QElapsedTimer clock;
    int masterFd = -1;
    int slaveFd = -1;
    QSocketNotifier* readNotifier = nullptr;
    QSocketNotifier* writeNotifier = nullptr;
    QTimer dueTimer;
    QTimer returnTimer;
    QTimer hangupTimer;
    QByteArray outBuffer;
    QString slave;
    QString link;
    QString error;
    bool running = false;
};

#endif
