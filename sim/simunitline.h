#ifndef SIMUNITLINE_H
#define SIMUNITLINE_H

// The simulated unit's serial line as its boot loader sees it: the line goes
// away while the unit sits in its boot loader and comes back when the unit
// restarts. The pseudo-terminal server and offline mode's in-process peer
// each carry a line; BootLoaderSwitch drives either.

class SimUnitLine
{
public:
    virtual ~SimUnitLine() = default;

    // The unit left for its boot loader: nothing is answered until it returns.
    virtual void leaveLine() = 0;
    // The unit restarted (new firmware): the line answers again.
    virtual void returnToLine() = 0;
};

#endif
