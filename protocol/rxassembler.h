#ifndef RXASSEMBLER_H
#define RXASSEMBLER_H

// Receive side of the communication manager as plain logic: collects reply
// bytes from the serial ring or from USB reads, finds one frame at a time and
// decides whether it is delivered. No thread, no signals: the manager turns
// the outcome into its signals, and tests drive it directly.
//
// Bounds: a frame is at most 255 bytes, so the frame buffer never grows past
// MSGU_SIZE; surplus bytes of a USB read wait in a fixed store of their own.

#include "link/msgtypes.h"

#include <cstdint>

class RxRing;

class RxAssembler
{
public:
    // What acceptance made of one collected frame.
    struct Acceptance {
        enum Outcome { Dropped, Duplicate, Delivered };
        Outcome outcome = Dropped;
        bool versionError = false;  // version byte not 3 (the frame still counts)
        bool mcntFailure = false;   // counter out of sequence (the frame is still delivered)
        uint8_t oldMcnt = 0;
        uint8_t newMcnt = 0;
    };

    static constexpr int SurplusCapacity = 2 * MSGU_SIZE;

    RxAssembler();

    // Serial path: takes bytes off the ring until one frame is complete or the
    // ring is empty, never more than that frame's bytes, so a second frame
    // stays in the ring for the next turn. Returns true when a frame is complete.
    bool CollectFrom(RxRing& ring);

    // USB path: keeps the frames the manager cut from one read (any bytes
    // work, as the fuzzer feeds them). Returns false (and drops them with
    // a debug line) only when the surplus store cannot hold them, which a
    // caller that drains with CollectSurplus() before every read never sees.
    bool Feed(const uint8_t* data, int size);
    // Works through the kept bytes like CollectFrom does through the ring.
    bool CollectSurplus();
    int SurplusCount() const { return surplusCount; }

    // Aligns the collected bytes to a magic: bytes before the first complete
    // magic are dropped (logged), and without one only a trailing partial
    // magic is kept. True when the collected bytes start with the magic.
    bool ScanMagic();
    // True when the collected bytes hold the whole frame their length byte
    // announces. A length byte below the header size is no frame: the magic
    // is dropped and the scan starts again behind it.
    bool RxComplete();

    // Accepts or drops the complete frame that was collected, then starts
    // collecting the next one. Call only after CollectFrom/CollectSurplus
    // returned true.
    Acceptance ProcessRxData();
    // The acceptance rules on any byte sequence: magic at its start, length
    // byte equal to its size (10..255), version, counter.
    Acceptance ProcessRxData(const uint8_t* frame, int size);

    // The record of the last delivered frame; bytes past its length are zero.
    const MsgU_t& Message() const { return rxMessage; }

    uint8_t LastMcnt() const { return lastMcnt; }
    // An ID_COMMAND is never answered, so the counter the next reply carries
    // moves on without one.
    void AdvanceLastMcnt(int step) { lastMcnt = uint8_t(lastMcnt + step); }

    // A new connection: forget partial frames and kept bytes (the counter
    // history stays, the device keeps counting).
    void Reset();

    // Bytes collected for the frame being received.
    int Collected() const { return rxCount; }

private:
    template <typename Source>
    bool Collect(Source& source);

    void DropFront(int n);

    uint8_t rxBuffer[MSGU_SIZE];
    int rxCount = 0;
    uint8_t surplus[SurplusCapacity];
    int surplusCount = 0;
    uint8_t lastMcnt = 0;
    int noiseDropped = 0;  // logged once per collection pass, not per byte
    MsgU_t rxMessage;
};

#endif
