/*
 * Collect pulls bytes from the ring or the surplus store into rxBuffer. It first aligns on the
 * 4-byte magic, then reads up to the length byte, then exactly the rest of the frame, so any later
 * bytes stay in their source. ProcessRxData checks the collected frame's magic, length, version
 * and counter, then removes it from rxBuffer. Bytes dropped while aligning are summed and logged
 * once per pass.
 */
#include "protocol/rxassembler.h"

#include "link/rxring.h"

#include <QtDebug>
#include <cstring>

namespace {

// The bytes kept from USB reads, consumed from the front like the ring.
struct SurplusSource {
    uint8_t* data;
    int& count;

    int Count() const { return count; }
    // Takes up to n bytes from the front and shifts the rest down, so the store always starts with
    // the oldest byte. The count, shared by reference with surplusCount, shrinks with each take.
    int Take(uint8_t* out, int n)
    {
        if (n > count)
            n = count;
        std::memcpy(out, data, size_t(n));
        std::memmove(data, data + n, size_t(count - n));
        count -= n;
        return n;
    }
};

bool startsWithMagic(const uint8_t* p, int size)
{
    return size >= 4 && std::memcmp(p, FRAME_MAGIC, 4) == 0;
}

} // namespace

RxAssembler::RxAssembler()
{
    std::memset(rxBuffer, 0, sizeof rxBuffer);
    std::memset(surplus, 0, sizeof surplus);
    std::memset(&rxMessage, 0, sizeof rxMessage);
}

void RxAssembler::Reset()
{
    rxCount = 0;
    surplusCount = 0;
    noiseDropped = 0;
}

void RxAssembler::DropFront(int n)
{
    if (n <= 0)
        return;
    if (n > rxCount)
        n = rxCount;
    std::memmove(rxBuffer, rxBuffer + n, size_t(rxCount - n));
    rxCount -= n;
}

bool RxAssembler::ScanMagic()
{
    for (int p = 0; p + 4 <= rxCount; ++p) {
        if (std::memcmp(rxBuffer + p, FRAME_MAGIC, 4) == 0) {
            noiseDropped += p;
            DropFront(p);
            return true;
        }
    }
    // No complete magic: keep only a tail that may be the start of one.
    int keep = rxCount < 3 ? rxCount : 3;
    // Example: six bytes with no magic, where only the last byte equals the magic's first byte.
    // keep tries 3, then 2, then 1, which matches, so five bytes are dropped and one is kept.
    while (keep > 0 && std::memcmp(rxBuffer + rxCount - keep, FRAME_MAGIC, size_t(keep)) != 0)
        --keep;
    noiseDropped += rxCount - keep;
    DropFront(rxCount - keep);
    return false;
}

bool RxAssembler::RxComplete()
{
    // The length byte must already be collected before it can be read.
    if (rxCount < OFS_LENGTH + 1 || !startsWithMagic(rxBuffer, rxCount))
        return false;
    const int length = rxBuffer[OFS_LENGTH];
    if (length < FRAME_HEADER_SIZE) {
        qDebug("Rx protocol error: length byte %d is shorter than a header, magic dropped", length);
        // Whatever follows the false magic may hold a real one.
        DropFront(1);
        ScanMagic();
        return false;
    }
    return rxCount >= length;
}

template <typename Source>
bool RxAssembler::Collect(Source& source)
{
    bool complete = false;
    for (;;) {
        int want;
        if (!ScanMagic()) {
            // Reads at most the bytes that could finish a magic, for example want 3 when one byte
            // was kept.
            want = 4 - rxCount;
        } else if (rxCount <= OFS_LENGTH) {
            want = OFS_LENGTH + 1 - rxCount;
        } else if (RxComplete()) {
            complete = true;
            break;
        } else if (!startsWithMagic(rxBuffer, rxCount)) {
            continue;  // a false magic was dropped; align again
        } else {
            // Example: length byte 17 with 5 bytes collected asks for 12, never more.
            want = rxBuffer[OFS_LENGTH] - rxCount;
        }
        // An empty source ends the pass and keeps the partial frame for the next call.
        if (source.Count() == 0)
            break;
        rxCount += source.Take(rxBuffer + rxCount, want);
    }
    if (noiseDropped > 0) {
        qDebug("Rx: %d bytes outside any frame dropped", noiseDropped);
        noiseDropped = 0;
    }
    return complete;
}

bool RxAssembler::CollectFrom(RxRing& ring)
{
    return Collect(ring);
}

bool RxAssembler::Feed(const uint8_t* data, int size)
{
    if (size <= 0)
        return true;
    // All or nothing: a read that does not fit whole is dropped entirely.
    if (size > SurplusCapacity - surplusCount) {
        qDebug("Rx: %d received bytes dropped, %d bytes still waiting", size, surplusCount);
        return false;
    }
    std::memcpy(surplus + surplusCount, data, size_t(size));
    surplusCount += size;
    return true;
}

bool RxAssembler::CollectSurplus()
{
    SurplusSource source{surplus, surplusCount};
    return Collect(source);
}

RxAssembler::Acceptance RxAssembler::ProcessRxData()
{
    // Below a full header the length byte is not trusted, so all collected bytes are taken. Either
    // way they leave rxBuffer, even when the frame is dropped.
    const int length = rxCount >= FRAME_HEADER_SIZE ? rxBuffer[OFS_LENGTH] : rxCount;
    const int size = length <= rxCount ? length : rxCount;
    const Acceptance result = ProcessRxData(rxBuffer, size);
    DropFront(size);
    return result;
}

RxAssembler::Acceptance RxAssembler::ProcessRxData(const uint8_t* frame, int size)
{
    Acceptance result;
    if (size < FRAME_HEADER_SIZE || size > MSGU_SIZE || !startsWithMagic(frame, size)) {
        qDebug("Rx frame of %d bytes without magic or header dropped", size);
        return result;
    }
    if (frame[OFS_LENGTH] != size) {
        qDebug("Rx frame dropped: length byte %d, %d bytes collected", frame[OFS_LENGTH], size);
        return result;
    }
    result.versionError = frame[OFS_VERSION] != PROTOCOL_VERSION;

    const uint8_t oldMcnt = lastMcnt;
    const uint8_t newMcnt = frame[OFS_MCNT];
    result.oldMcnt = oldMcnt;
    result.newMcnt = newMcnt;
    if (newMcnt == oldMcnt) {
        qDebug("Duplicate Rx Message discarded, cnt: %u", unsigned(oldMcnt));
        result.outcome = Acceptance::Duplicate;
        return result;
    }
    // Compared as integers: 254 followed by 0 is reported like any other jump.
    result.mcntFailure = int(newMcnt) != int(oldMcnt) + 2 && oldMcnt != 255 && newMcnt != 1;
    lastMcnt = newMcnt;

    std::memset(&rxMessage, 0, sizeof rxMessage);
    std::memcpy(rxMessage.bytes(), frame, size_t(size));
    result.outcome = Acceptance::Delivered;
    return result;
}
