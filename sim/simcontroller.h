#ifndef SIMCONTROLLER_H
#define SIMCONTROLLER_H

// The simulated lens-motor controller: fed the bytes a client writes, it
// produces the reply bytes a real unit would, optionally with the faults a real
// unit shows on its link. Plain C++ without threads or timers: the caller
// passes the time (milliseconds on any steady clock) into every call, so tests
// are deterministic. Not thread-safe; the owner serialises access.

#include "link/msgtypes.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

// Link faults. "Every N" switches act on replies number N, 2N, 3N, ... (1-based,
// counted over all replies the controller produces); 0 turns a switch off.
struct SimFaults {
    bool echoCounter = false;      // reply counter = the request's counter
    int dropEvery = 0;             // reply built (counter spent) but never sent
    double dropProbability = 0.0;  // the same, at random (seeded)
    int lateEvery = 0;             // reply held back ...
    int lateDelayMs = 0;           // ... this long; later replies queue behind it
    int duplicateEvery = 0;        // reply repeats the previous reply's counter
    int wrongVersionEvery = 0;     // reply carries wrongVersion instead of 3
    uint8_t wrongVersion = 2;
    int noiseMax = 0;              // 1..noiseMax random bytes before and after each reply
    int cutShortEvery = 0;         // reply stops after ...
    int cutShortBytes = 50;        // ... this many bytes (the rest is never sent)
    bool splitWrites = false;      // replies go out in writes of at most 64 bytes ...
    int splitGapMs = 2;            // ... this far apart
    bool pairReplies = false;      // a reply waits for the next one; both leave in one write
    int hangupAfter = 0;           // line hangs up after every Nth reply (served by the pty server)
    int hangupMs = 1000;           // and stays down this long
    uint32_t seed = 1;             // random source of dropProbability and noise
};

// What the unit is.
struct SimUnit {
    std::array<int32_t, 8> version{{0, 1, 2, 345, 0, 2, 0, 0}};  // "001:02 00345B"
    uint8_t hardwareRevision = 10;
    uint8_t source = 1;             // 1 master, 0 slave
    bool externalControl = false;   // status byte 73 bit 2
    std::string rs232Id = "QVL-SIM 0001";
    // A knob held at one reading instead of sweeping end to end (calibration).
    std::optional<int32_t> knobReading;
    // A knob turned by hand: it rests at each end stop long enough to sample it.
    bool knobEndStops = false;
};

// One PARAM_WRITE as the unit received it.
struct SimParamWrite {
    int identifier;
    int32_t value;
};

class SimController
{
public:
    static constexpr int STATUS_SIZE = 81;
    static constexpr int VERSION_REPLY_LENGTH = FRAME_HEADER_SIZE + 32;
    static constexpr int PARAM_REPLY_LENGTH = FRAME_HEADER_SIZE + 20;
    static constexpr int ACK_REPLY_LENGTH = 17;
    static constexpr int STATUS_REPLY_LENGTH = FRAME_HEADER_SIZE + STATUS_SIZE;
    static constexpr uint8_t KIND_IMAGE = 2;
    static constexpr uint8_t KIND_WRITE_ACK = 4;
    // A partial frame older than this is line noise and is skipped.
    static constexpr int64_t STALE_INPUT_MS = 50;

    explicit SimController(const SimFaults& faults = SimFaults(), const SimUnit& unit = SimUnit());

    // Power cycle: leaves the boot loader, forgets partial input and pending
    // output, restarts the reply counter. Parameters and statistics survive.
    void reset();

    // Bytes written by the client.
    void feed(const uint8_t* data, size_t size, int64_t nowMs);

    // The writes due by nowMs, in order; each element is one write on the line.
    std::vector<std::vector<uint8_t>> takeWrites(int64_t nowMs);
    // Due time of the next pending write, or -1 when nothing is pending.
    int64_t nextDueMs() const;
    // Writes scheduled (nextDueMs() tells when the first is due).
    bool hasPendingOutput() const { return !pending.empty(); }
    // A reply held back by the pair switch until the next one is built.
    bool holdsReplyForPair() const { return !heldForPair.empty(); }

    // True once after a reply that the hang-up switch acts on.
    bool takeHangupRequest();

    // The status record as the unit reports it at a given time.
    std::array<uint8_t, STATUS_SIZE> statusRecord(int64_t nowMs) const;

    const SimFaults& faults() const { return faultSet; }
    void setFaults(const SimFaults& f);
    const SimUnit& unit() const { return unitInfo; }
    void setUnit(const SimUnit& u) { unitInfo = u; }

    // Inspection for tests.
    const param_t& params() const { return image; }
    void setParams(const param_t& p) { image = p; }
    static param_t defaultParams();
    int requestCount(uint8_t type) const;
    int totalRequests() const { return requests; }
    const std::vector<uint16_t>& commands() const { return commandLog; }
    const std::vector<SimParamWrite>& paramWrites() const { return writeLog; }
    const std::vector<int>& unknownWrites() const { return unknownIds; }
    int badFrames() const { return rejectedFrames; }
    int droppedBytes() const { return skippedBytes; }
    int repliesBuilt() const { return replyIndex; }
    int repliesDropped() const { return droppedReplies; }
    bool inBootLoader() const { return bootLoader; }

    // Byte position of a parameter identifier inside param_t, and its width
    // (1 or 4); {-1, 0} for an identifier without a place.
    static std::pair<int, int> paramSlot(int identifier);

private:
    void scanInput(int64_t nowMs);
    void handleFrame(const uint8_t* frame, int length, int64_t nowMs);
    void handleParam(const uint8_t* frame, int length, int64_t nowMs);
    void reply(uint8_t type, const uint8_t* payload, int payloadSize, uint8_t requestMcnt, int64_t nowMs);
    void queueWrite(std::vector<uint8_t> bytes, int64_t dueMs);
    std::vector<uint8_t> noise();
    static bool everyNth(int every, int index) { return every > 0 && index % every == 0; }

    SimFaults faultSet;
    SimUnit unitInfo;
    param_t image;
    std::mt19937 rng;

    std::vector<uint8_t> input;
    int64_t lastInputMs = 0;

    struct PendingWrite {
        std::vector<uint8_t> bytes;
        int64_t dueMs;
    };
    std::deque<PendingWrite> pending;
    std::vector<uint8_t> heldForPair;
    int64_t heldDueMs = 0;

    uint8_t ownCounter = 255;  // advanced by 2 before use: 1, 3, ..., 255, 1, ...
    uint8_t lastReplyMcnt = 0;
    bool anyReply = false;
    bool bootLoader = false;
    bool hangupRequested = false;

    int replyIndex = 0;
    int droppedReplies = 0;
    int requests = 0;
    std::map<uint8_t, int> requestsByType;
    std::vector<uint16_t> commandLog;
    std::vector<SimParamWrite> writeLog;
    std::vector<int> unknownIds;
    int rejectedFrames = 0;
    int skippedBytes = 0;
};

#endif
