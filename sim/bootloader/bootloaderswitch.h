#ifndef BOOTLOADERSWITCH_H
#define BOOTLOADERSWITCH_H

// Takes the simulated unit through a firmware update the way a real one goes:
// after ID_STM_PROG it leaves its serial link (the terminal goes away) and its
// DFU boot loader shows up on USB for dfu-util (the presence file of
// BootLoaderState). Once the boot loader reports a flashed image, the unit
// restarts on its link with the new firmware: the build number (version word
// 3) one higher than before, factory parameters. A download that did not
// complete leaves it in its boot loader, ready for another try.
//
// The line is quorvel-sim's pseudo-terminal or offline mode's in-process peer.
// Polls the state folder a few times a second; runs in the owner's thread.

#include "sim/bootloader/bootloaderstate.h"

#include <QObject>
#include <QString>
#include <QTimer>

class SimController;
class SimUnitLine;

class BootLoaderSwitch : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPollMs = 200;

    BootLoaderSwitch(SimController* controller, SimUnitLine* line, const QString& folder,
                     QObject* parent = nullptr);

    // Makes the folder, clears what an earlier run left and writes the faults.
    bool start(const BootLoaderFaults& faults);
    QString errorString() const { return error; }
    QString folder() const;

signals:
    void enteredBootLoader();
    void flashed(quint64 bytes, int build);

private:
    void poll();

    SimController* controller;
    SimUnitLine* line;
    BootLoaderState state;
    QTimer timer;
    QString error;
    bool inBootLoader = false;
};

#endif
