#ifndef SIGNALBRIDGE_H
#define SIGNALBRIDGE_H

// Turns SIGINT and SIGTERM into a quit of the event loop, so the window's
// normal destruction runs and the session log is closed properly. The handler
// only writes one byte into a pipe; the GUI thread reads it.

#include <QObject>

class QSocketNotifier;

class SignalBridge : public QObject
{
    Q_OBJECT
public:
    explicit SignalBridge(QObject* parent = nullptr);
    ~SignalBridge() override;
    bool isActive() const { return notifier != nullptr; }

signals:
    void sig_TerminationRequested(int signalNumber);

private slots:
    void procPipeReadable();

private:
    QSocketNotifier* notifier = nullptr;
};

#endif
