/*
 * Moves the simulated unit between its serial line and its boot loader by polling the shared state
 * folder every kPollMs. start must succeed before any polling begins. Each poll handles at most
 * one transition: it enters the boot loader when the controller reports it, and returns the unit
 * to the line once a flashed result appears.
 */
#include "sim/bootloader/bootloaderswitch.h"

#include "sim/simcontroller.h"
#include "sim/simunitline.h"

#include <QDir>
#include <QFile>

BootLoaderSwitch::BootLoaderSwitch(SimController* c, SimUnitLine* l, const QString& folder, QObject* parent)
    : QObject(parent), controller(c), line(l), state(QFile::encodeName(folder).toStdString())
{
    timer.setInterval(kPollMs);
    connect(&timer, &QTimer::timeout, this, [this] { poll(); });
}

QString BootLoaderSwitch::folder() const
{
    return QFile::decodeName(QByteArray::fromStdString(state.folder()));
}

bool BootLoaderSwitch::start(const BootLoaderFaults& faults)
{
    if (!QDir().mkpath(folder()) || !state.clear() || !state.writeFaults(faults)) {
        error = QStringLiteral("boot loader state folder %1 is not writable").arg(folder());
        return false;
    }
    timer.start();
    return true;
}

void BootLoaderSwitch::poll()
{
    if (!inBootLoader) {
        if (!controller->inBootLoader())
            return;
        // The unit restarts into its boot loader: the serial line goes, the DFU device appears.
        inBootLoader = true;
        line->leaveLine();
        // A flashed file left from an earlier update would otherwise end this boot-loader stay on
        // the very next poll.
        state.removeFlashed();
        state.writePresence(BootLoaderState::nowMs());
        emit enteredBootLoader();
        return;
    }
    const auto result = state.flashed();
    if (!result)
        return;
    inBootLoader = false;
    state.removePresence();
    SimUnit unit = controller->unit();
    unit.version[3] += 1;
    controller->setUnit(unit);
    controller->setParams(SimController::defaultParams());
    line->returnToLine();
    emit flashed(result->bytes, unit.version[3]);
}
