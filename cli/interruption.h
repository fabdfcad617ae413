#ifndef CLI_INTERRUPTION_H
#define CLI_INTERRUPTION_H

// Ctrl-C (SIGINT) and SIGTERM end a running watch the way its time limit
// does: files closed, results printed. The handler only writes to a pipe;
// the event loop reads it.

#include <QObject>

class QSocketNotifier;

class Interruption : public QObject
{
    Q_OBJECT
public:
    explicit Interruption(QObject* parent = nullptr);
    ~Interruption() override;
    bool happened() const { return seen; }

signals:
    void interrupted();

private:
    QSocketNotifier* notifier = nullptr;
    bool seen = false;
};

#endif
