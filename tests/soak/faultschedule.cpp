#include "faultschedule.h"

namespace {

// Replies come about every 70 ms, so "every N" below is a matter of seconds.
// Phases that make the window reconnect are followed by milder ones, so a
// reconnection is mostly over before the next hard fault.
FaultPhase phaseAt(int slot)
{
    FaultPhase p;
    switch (slot) {
    case 0:
        p.name = QStringLiteral("clean");
        break;
    case 1:
        p.name = QStringLiteral("dropped replies");
        p.faults.dropEvery = 6;
        break;
    case 2:
        p.name = QStringLiteral("late replies");
        p.faults.lateEvery = 5;
        p.faults.lateDelayMs = 150;
        break;
    case 3:
        p.name = QStringLiteral("hang-up and return");
        p.hangUpMs = 1500;
        break;
    case 4:
        p.name = QStringLiteral("duplicated counters");
        p.faults.duplicateEvery = 4;
        break;
    case 5:
        p.name = QStringLiteral("wrong version");
        p.faults.wrongVersionEvery = 5;
        break;
    case 6:
        p.name = QStringLiteral("noise");
        p.faults.noiseMax = 32;
        break;
    case 7:
        // Held back past the 2000 ms reply watchdog: a time-out, then Connect.
        p.name = QStringLiteral("replies late past the watchdog");
        p.faults.lateEvery = 25;
        p.faults.lateDelayMs = 2600;
        break;
    default:
        p.name = QStringLiteral("mixed");
        p.faults.dropEvery = 11;
        p.faults.lateEvery = 7;
        p.faults.lateDelayMs = 120;
        p.faults.duplicateEvery = 13;
        p.faults.wrongVersionEvery = 17;
        p.faults.noiseMax = 8;
        p.faults.splitWrites = true;
        break;
    }
    return p;
}

} // namespace

int faultPhaseCount()
{
    return 9;
}

FaultPhase faultPhase(int index)
{
    const int n = faultPhaseCount();
    FaultPhase p = phaseAt(index % n);
    p.faults.seed = uint32_t(index + 1);
    return p;
}
