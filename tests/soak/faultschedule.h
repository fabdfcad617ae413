#ifndef SOAK_FAULTSCHEDULE_H
#define SOAK_FAULTSCHEDULE_H

// The soak's fault cycle: what the simulated unit does wrong in each phase.
// Each phase runs for the same time; the cycle then starts again.

#include "sim/simcontroller.h"

#include <QString>

struct FaultPhase {
    QString name;
    SimFaults faults;
    int hangUpMs = 0;  // > 0: the line drops at the start of the phase and returns after this long
};

// Number of phases in one cycle.
int faultPhaseCount();
// Phase `index` of the endless cycle (any index >= 0); the random faults get a
// seed of their own per pass, so no two passes send the same noise.
FaultPhase faultPhase(int index);

#endif
