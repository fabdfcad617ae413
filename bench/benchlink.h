#ifndef BENCHLINK_H
#define BENCHLINK_H

// The simulated controller on a pseudo-terminal, served from the harness's own
// poll loop so that every request is timestamped when its bytes arrive. A slave
// descriptor stays open, so the master never sees end of file while the program
// has the port closed.

#include "sim/simcontroller.h"

#include <string>
#include <vector>

class BenchLink
{
public:
    BenchLink() = default;
    ~BenchLink();
    BenchLink(const BenchLink&) = delete;
    BenchLink& operator=(const BenchLink&) = delete;

    bool open();
    const std::string& slavePath() const { return slave; }
    int fd() const { return master; }
    bool wantsWrite() const { return !out.empty(); }

    // Reads what the program wrote, answers it and writes what is due.
    // nowMs: milliseconds on the harness's monotonic clock.
    void service(double nowMs);
    // Milliseconds until the next reply is due, or -1.
    int msUntilDue(double nowMs) const;

    // Arrival time of every request frame, in order.
    const std::vector<double>& requestTimes() const { return requests; }
    const SimController& controller() const { return sim; }

private:
    void writeOut();

    SimController sim;
    int master = -1;
    int slaveFd = -1;
    std::string slave;
    std::vector<uint8_t> out;
    std::vector<double> requests;
};

#endif
