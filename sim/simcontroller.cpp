/*
 * Plays the controller's side of the framed link. Fed bytes are scanned for magic-led, CRC-checked
 * frames. Each request is answered from a parameter image or a synthetic status record, and the
 * replies are queued with due times. The transport collects them through takeWrites and nextDueMs.
 * A SimFaults set reshapes replies: repeated or echoed counters, a wrong version, truncation,
 * drops, surrounding noise, delay, pairing, chunked writes and a hang-up request that the
 * transport takes. An ID_STM_PROG request silences the unit until reset(). All timing comes from
 * the nowMs the caller passes in.
 */
#include "sim/simcontroller.h"

#include "link/frame.h"
#include "link/paramlayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;

double wave(int64_t t, double periodMs, double phase = 0.0)
{
    // One full cycle per periodMs: with zero phase, t = periodMs/4 gives the peak of 1.
    return std::sin(2.0 * kPi * (double(t) / periodMs) + phase);
}

// 16.16 fixed point: 7.4 becomes lround(484966.4) = 484966.
int32_t toFixed16(double v) { return int32_t(std::lround(v * 65536.0)); }

// The knob as a technician calibrating it turns it: held at the clockwise end
// stop, turned to the anticlockwise one, held there, turned back.
int32_t knobByHand(int64_t t)
{
    constexpr int64_t restMs = 6000, turnMs = 3000, cycleMs = 2 * (restMs + turnMs);
    constexpr int32_t cwStop = 90, ccwStop = 3900;
    // The double modulo keeps negative times in range. A cycle is 18000 ms; at ph = 7500 the knob
    // reads 90 + 3810*1500/3000 = 1995.
    const int64_t ph = ((t % cycleMs) + cycleMs) % cycleMs;
    if (ph < restMs)
        return cwStop;
    if (ph < restMs + turnMs)
        return cwStop + int32_t((ccwStop - cwStop) * (ph - restMs) / turnMs);
    if (ph < 2 * restMs + turnMs)
        return ccwStop;
    return ccwStop - int32_t((ccwStop - cwStop) * (ph - 2 * restMs - turnMs) / turnMs);
}

bool magicAt(const std::vector<uint8_t>& buf, size_t i)
{
    // The bounds check comes first, so a partial magic at the buffer's end is never read past.
    return i + 4 <= buf.size() && std::memcmp(buf.data() + i, FRAME_MAGIC, 4) == 0;
}

} // namespace

SimController::SimController(const SimFaults& faults, const SimUnit& unit)
    : faultSet(faults), unitInfo(unit), image(defaultParams()), rng(faults.seed)
{
}

param_t SimController::defaultParams()
{
    param_t p;
    // Every byte not set below stays zero.
    std::memset(&p, 0, sizeof p);
    p.bytes[PB_KIND] = KIND_IMAGE;
    p.bytes[PB_SLEEP_DELAY] = 30;      // s
    p.bytes[PB_SHUTDOWN_DELAY] = 15;   // min
    p.bytes[PB_INIT_CURRENT] = 80;     // %
    p.setRunSpeed(3000);               // rpm
    p.setRunAcceleration(12000);       // rpm/s
    p.bytes[PB_MOTOR_TYPE] = 0;        // Faulhaber 2342
    p.bytes[PB_RUNNING_MOTOR] = 0;
    p.bytes[PB_ENCODER] = 1;           // 256 lines
    p.bytes[PB_DIRECTION] = 0;
    p.bytes[PB_MOTOR_MANUF] = 0;
    p.bytes[PB_EXT_AXES] = 0;
    p.bytes[PB_BUZZER] = 1;
    p.bytes[PB_EXT_LENS] = 0;          // Fujinon
    return p;
}

std::pair<int, int> SimController::paramSlot(int identifier)
{
    const ParamSlot slot = paramSlotOf(identifier);
    return {slot.byte, slot.width};
}

void SimController::setFaults(const SimFaults& f)
{
    faultSet = f;
    // Reseeding means a new fault set replays the same random choices from its seed.
    rng.seed(f.seed);
}

void SimController::reset()
{
    // Only the running unit's link state is forgotten. The parameter image, statistics, logs,
    // replyIndex and lastReplyMcnt survive.
    bootLoader = false;
    input.clear();
    pending.clear();
    heldForPair.clear();
    // 255 makes the first own counter after the +2 step wrap to 1.
    ownCounter = 255;
    anyReply = false;
    hangupRequested = false;
}

int SimController::requestCount(uint8_t type) const
{
    auto it = requestsByType.find(type);
    return it == requestsByType.end() ? 0 : it->second;
}

void SimController::feed(const uint8_t* data, size_t size, int64_t nowMs)
{
    // A frame that stopped half way is abandoned, like the unit's receive time-out.
    if (!input.empty() && nowMs - lastInputMs > STALE_INPUT_MS) {
        skippedBytes += int(input.size());
        input.clear();
    }
    // An empty feed still expires stale input but does not refresh lastInputMs.
    if (size == 0)
        return;
    lastInputMs = nowMs;
    input.insert(input.end(), data, data + size);
    scanInput(nowMs);
}

void SimController::scanInput(int64_t nowMs)
{
    for (;;) {
        size_t start = 0;
        while (start < input.size() && !magicAt(input, start))
            ++start;
        if (start >= input.size() || !magicAt(input, start)) {
            // No magic: keep only a tail that may still grow into one.
            size_t keep = 0;
            // k runs from 3 down, because a full magic would already have been found. Example:
            // input ending in the first two magic bytes keeps those two, so a magic split across
            // feeds is still found.
            for (size_t k = std::min<size_t>(3, input.size()); k > 0; --k) {
                if (std::memcmp(input.data() + input.size() - k, FRAME_MAGIC, k) == 0) {
                    keep = k;
                    break;
                }
            }
            skippedBytes += int(input.size() - keep);
            input.erase(input.begin(), input.end() - long(keep));
            return;
        }
        if (start > 0) {
            skippedBytes += int(start);
            input.erase(input.begin(), input.begin() + long(start));
        }
        // The length byte is needed before the frame can be judged at all.
        if (input.size() < size_t(OFS_LENGTH + 1))
            return;
        const int length = input[OFS_LENGTH];
        // A length shorter than the header cannot be a frame; one byte is dropped and the buffer
        // is rescanned.
        if (length < FRAME_HEADER_SIZE) {
            ++rejectedFrames;
            ++skippedBytes;
            input.erase(input.begin());
            continue;
        }
        if (input.size() < size_t(length))
            return;
        std::vector<uint8_t> frame(input.begin(), input.begin() + length);
        const uint16_t sent = readLe16(frame.data() + OFS_CRC);
        // The CRC is computed with its own field zeroed, the same way reply recomputes it.
        frame[OFS_CRC] = frame[OFS_CRC + 1] = 0;
        if (crc16Arc(frame.data(), length) != sent) {
            // Not a frame after all: resynchronise one byte further on.
            ++rejectedFrames;
            ++skippedBytes;
            input.erase(input.begin());
            continue;
        }
        // The frame leaves input before it is handled, and the loop then looks for further frames
        // already buffered.
        input.erase(input.begin(), input.begin() + length);
        handleFrame(frame.data(), length, nowMs);
    }
}

void SimController::handleFrame(const uint8_t* frame, int length, int64_t nowMs)
{
    const uint8_t type = frame[OFS_TYPE];
    const uint8_t mcnt = frame[OFS_MCNT];
    // Every CRC-valid frame is counted, even while the unit is in its boot loader.
    ++requests;
    ++requestsByType[type];
    if (bootLoader)
        return;  // the unit has left the link for its boot loader

    switch (type) {
    case ID_VERSION: {
        uint8_t payload[32];
        // Eight version words, little-endian, fill the 32-byte payload.
        for (int i = 0; i < 8; ++i)
            writeLe32(payload + 4 * i, uint32_t(unitInfo.version[size_t(i)]));
        reply(ID_VERSION, payload, sizeof payload, mcnt, nowMs);
        break;
    }
    case ID_STATUS: {
        const auto record = statusRecord(nowMs);
        reply(ID_STATUS, record.data(), STATUS_SIZE, mcnt, nowMs);
        break;
    }
    case ID_PARAM:
        handleParam(frame, length, nowMs);
        break;
    case ID_STM_PROG:
        // No reply is sent; every later frame is counted but ignored until reset().
        bootLoader = true;
        break;
    case ID_COMMAND:
        // The command code is the first two payload bytes, read little-endian.
        if (length >= FRAME_HEADER_SIZE + 2)
            commandLog.push_back(readLe16(frame + OFS_PAYLOAD));
        else
            ++rejectedFrames;
        break;
    default:
        break;  // unknown requests go unanswered
    }
}

void SimController::handleParam(const uint8_t* frame, int length, int64_t nowMs)
{
    // Shorter frames get no reply and are counted as rejected.
    if (length < 17) {
        ++rejectedFrames;
        return;
    }
    const uint8_t identifier = frame[OFS_PAYLOAD + 1];
    const uint8_t operation = frame[OFS_PAYLOAD + 2];
    const int32_t value = readLeS32(frame + OFS_PAYLOAD + 3);
    const uint8_t mcnt = frame[OFS_MCNT];

    switch (operation) {
    case PARAM_READ:
    case PARAM_READ_ALL: {
        uint8_t payload[20];
        // Both read operations answer with the image's first 20 bytes, with byte 0 forced to
        // KIND_IMAGE.
        std::memcpy(payload, image.bytes, sizeof payload);
        payload[0] = KIND_IMAGE;
        reply(ID_PARAM, payload, sizeof payload, mcnt, nowMs);
        break;
    }
    case PARAM_WRITE: {
        // Every write is logged, whether or not its identifier is known.
        writeLog.push_back({identifier, value});
        const auto slot = paramSlot(identifier);
        // A negative offset from paramSlot marks an unknown identifier, which still gets
        // acknowledged.
        if (slot.first < 0) {
            unknownIds.push_back(identifier);
        } else if (slot.second == 4) {
            writeLe32(image.bytes + slot.first, uint32_t(value));
        } else {
            image.bytes[slot.first] = uint8_t(value);
            // The unit runs the motor it is configured for.
            if (slot.first == PB_MOTOR_TYPE)
                image.bytes[PB_RUNNING_MOTOR] = uint8_t(value);
        }
        // The acknowledgement echoes the identifier and the requested value.
        uint8_t payload[7] = {KIND_WRITE_ACK, identifier, PARAM_WRITE, 0, 0, 0, 0};
        writeLe32(payload + 3, uint32_t(value));
        reply(ID_PARAM, payload, sizeof payload, mcnt, nowMs);
        break;
    }
    default:
        ++rejectedFrames;
        break;
    }
}

void SimController::reply(uint8_t type, const uint8_t* payload, int payloadSize, uint8_t requestMcnt, int64_t nowMs)
{
    // Every reply attempt counts, dropped ones included, and all the every-Nth faults key off this
    // index.
    ++replyIndex;
    uint8_t mcnt;
    // A duplicate repeats the previous reply's counter. anyReply prevents this before any reply
    // has been made since reset.
    if (anyReply && everyNth(faultSet.duplicateEvery, replyIndex)) {
        mcnt = lastReplyMcnt;
    } else if (faultSet.echoCounter) {
        mcnt = requestMcnt;
    } else {
        // The own counter steps by 2 with wrap-around: 1, 3, 5, ..., 255, 1.
        ownCounter = uint8_t(ownCounter + 2);
        mcnt = ownCounter;
    }
    lastReplyMcnt = mcnt;
    anyReply = true;

    const int length = FRAME_HEADER_SIZE + payloadSize;
    std::vector<uint8_t> frame(size_t(length), 0);
    frame[OFS_TYPE] = type;
    std::memcpy(frame.data() + OFS_PAYLOAD, payload, size_t(payloadSize));
    sealFrame(frame.data(), length, mcnt);
    // The version is patched after sealing, so the CRC is recomputed to keep the frame otherwise
    // valid.
    if (everyNth(faultSet.wrongVersionEvery, replyIndex)) {
        frame[OFS_VERSION] = faultSet.wrongVersion;
        frame[OFS_CRC] = frame[OFS_CRC + 1] = 0;
        writeLe16(frame.data() + OFS_CRC, crc16Arc(frame.data(), length));
    }

    // Truncation applies only when the cut is shorter than the frame; a negative cut size leaves
    // an empty frame.
    if (everyNth(faultSet.cutShortEvery, replyIndex) && faultSet.cutShortBytes < length)
        frame.resize(size_t(std::max(faultSet.cutShortBytes, 0)));

    // The hang-up request is raised even if this reply is then dropped.
    if (everyNth(faultSet.hangupAfter, replyIndex))
        hangupRequested = true;

    // rng() divided by 2^32 gives the fraction that is compared with the drop probability.
    const bool dropRandom = faultSet.dropProbability > 0.0 &&
                            double(rng()) / 4294967296.0 < faultSet.dropProbability;
    if (everyNth(faultSet.dropEvery, replyIndex) || dropRandom) {
        ++droppedReplies;
        return;
    }

    std::vector<uint8_t> bytes = noise();
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    const std::vector<uint8_t> after = noise();
    bytes.insert(bytes.end(), after.begin(), after.end());

    int64_t due = nowMs;
    if (everyNth(faultSet.lateEvery, replyIndex))
        due += faultSet.lateDelayMs;

    // Pairing holds one reply and sends it together with the next in one write, due no earlier
    // than either. A lone held reply waits for another reply or for reset.
    if (faultSet.pairReplies) {
        if (heldForPair.empty()) {
            heldForPair = std::move(bytes);
            heldDueMs = due;
            return;
        }
        heldForPair.insert(heldForPair.end(), bytes.begin(), bytes.end());
        bytes.swap(heldForPair);
        heldForPair.clear();
        due = std::max(due, heldDueMs);
    }
    queueWrite(std::move(bytes), due);
}

std::vector<uint8_t> SimController::noise()
{
    std::vector<uint8_t> out;
    if (faultSet.noiseMax <= 0)
        return out;
    // Between 1 and noiseMax bytes.
    const int count = 1 + int(rng() % uint32_t(faultSet.noiseMax));
    for (int i = 0; i < count; ++i) {
        uint8_t b = uint8_t(rng());
        // Without 0x06 the noise can never complete a magic of its own.
        if (b == FRAME_MAGIC[3])
            b = 0x07;
        out.push_back(b);
    }
    return out;
}

void SimController::queueWrite(std::vector<uint8_t> bytes, int64_t dueMs)
{
    // A write is never due earlier than the last one queued, so pending stays in due order and
    // takeWrites can stop at the first write not yet due.
    if (!pending.empty())
        dueMs = std::max(dueMs, pending.back().dueMs);
    if (!faultSet.splitWrites) {
        pending.push_back({std::move(bytes), dueMs});
        return;
    }
    // Example: 150 bytes with splitGapMs 5 become chunks of 64, 64 and 22, due at d, d+5 and d+10.
    for (size_t pos = 0; pos < bytes.size(); pos += 64) {
        const size_t n = std::min<size_t>(64, bytes.size() - pos);
        pending.push_back({std::vector<uint8_t>(bytes.begin() + long(pos), bytes.begin() + long(pos + n)), dueMs});
        dueMs += faultSet.splitGapMs;
    }
}

std::vector<std::vector<uint8_t>> SimController::takeWrites(int64_t nowMs)
{
    std::vector<std::vector<uint8_t>> out;
    while (!pending.empty() && pending.front().dueMs <= nowMs) {
        out.push_back(std::move(pending.front().bytes));
        pending.pop_front();
    }
    return out;
}

int64_t SimController::nextDueMs() const
{
    // -1 means nothing is pending.
    return pending.empty() ? -1 : pending.front().dueMs;
}

bool SimController::takeHangupRequest()
{
    // Reading the request clears it, so each request is reported once.
    const bool r = hangupRequested;
    hangupRequested = false;
    return r;
}

std::array<uint8_t, SimController::STATUS_SIZE> SimController::statusRecord(int64_t nowMs) const
{
    // The record is zero-initialised, so every byte not written below, including byte 0, stays
    // zero.
    std::array<uint8_t, STATUS_SIZE> r{};
    uint8_t* p = r.data();
    const int64_t t = nowMs;

    const int32_t speed = int32_t(std::lround(3000.0 * wave(t, 8000.0)));
    // Current is 12% of speed plus 40 away from zero: at speed 1000 it is 120 + 40 = 160.
    const int32_t current = int32_t(std::lround(speed * 0.12)) + (speed >= 0 ? 40 : -40);
    const int64_t phase = ((t % 20000) + 20000) % 20000;
    // An explicit reading wins, then the hand-turned pattern, else a 20 s triangle over 0..4095:
    // at 5000 ms it reads 20475000/10000 = 2047.
    const int32_t knob = unitInfo.knobReading ? *unitInfo.knobReading
                         : unitInfo.knobEndStops
                             ? knobByHand(t)
                             : int32_t(phase < 10000 ? phase * 4095 / 10000 : (20000 - phase) * 4095 / 10000);
    const uint64_t servo = uint64_t(std::lround(50.0 + 40.0 * wave(t, 7000.0)));

    // The 64-bit servo value is split over two little-endian words, low word first.
    writeLe32(p + 1, uint32_t(servo));
    writeLe32(p + 5, uint32_t(servo >> 32));
    writeLe32(p + 9, uint32_t(speed));
    writeLe32(p + 13, uint32_t(current));
    writeLe32(p + 17, uint32_t(knob));
    p[21] = unitInfo.source;
    p[22] = 1;  // motor present
    writeLe32(p + 23, uint32_t(toFixed16(7.4 + 0.03 * wave(t, 60000.0))));   // transmitter
    writeLe32(p + 27, uint32_t(toFixed16(12.0 + 0.05 * wave(t, 45000.0))));  // receiver
    writeLe32(p + 31, uint32_t(std::lround(92.0 + 5.0 * wave(t, 30000.0))));

    // The identifier must end before the axis bits at 66.
    const size_t idLength = std::min<size_t>(unitInfo.rs232Id.size(), 66 - 36);
    // At most 30 bytes fit from offset 36; a longer identifier is cut to 30.
    p[35] = uint8_t(idLength);
    std::memcpy(p + 36, unitInfo.rs232Id.data(), idLength);

    p[66] = uint8_t(image.bytes[PB_EXT_AXES] & 0x07);
    // The knob is scaled by 16 into a 16-bit field: 4095 gives 65520.
    writeLe16(p + 67, uint16_t(knob * 16));
    writeLe16(p + 69, uint16_t(std::lround(32768.0 + 30000.0 * wave(t, 12000.0))));
    writeLe16(p + 71, uint16_t(std::lround(32768.0 + 30000.0 * wave(t, 16000.0, 1.0))));
    // Bit 0 marks source 1, and bit 2 marks external control.
    p[73] = uint8_t((unitInfo.source == 1 ? 0x01 : 0x00) | (unitInfo.externalControl ? 0x04 : 0x00));
    p[77] = unitInfo.hardwareRevision;
    return r;
}
