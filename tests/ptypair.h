#ifndef PTYPAIR_H
#define PTYPAIR_H

// A raw pseudo-terminal for tests: the slave side is the "serial port" the
// code under test opens by path; the test plays the device on the master
// side. A slave descriptor is kept open so that the master never sees EIO
// while the code under test has the port closed.

#include <QByteArray>
#include <QString>

#include <termios.h>

class PtyPair
{
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool IsOk() const { return master >= 0 && slave >= 0; }
    QString SlavePath() const { return slavePath; }

    // Device side: send bytes to whoever reads the slave.
    bool Write(const QByteArray& bytes);
    // Device side: what has been written to the slave, waiting up to timeoutMs
    // until at least `atLeast` bytes are there (returns what came).
    QByteArray Read(int atLeast, int timeoutMs);
    // Bytes readable on the master right now, without waiting.
    QByteArray ReadNow();
    // Bytes written to the device side that no reader has taken yet.
    int UnreadBySlave() const;

    // The line settings of the terminal as the code under test left them.
    bool SlaveAttributes(termios* out) const;

    // The device goes away: closes the master (and the kept slave descriptor).
    void HangUp();

private:
    int master = -1;
    int slave = -1;
    QString slavePath;
};

#endif
