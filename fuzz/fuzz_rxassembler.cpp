// The manager's receive and acceptance path on any byte stream: through the
// serial receive ring, and as USB reads with surplus bytes kept. Whatever the
// bytes, collection stays within its buffers, every delivered record is a
// well-formed frame taken unchanged from the stream, the counter rules hold,
// and both paths deliver the same frames.

#include "fuzzinput.h"

#include "link/msgtypes.h"
#include "link/rxring.h"
#include "protocol/rxassembler.h"

#include <QVector>

#include <cstring>

using fuzzinput::check;

namespace {

struct Delivery {
    int outcome;
    bool versionError;
    bool mcntFailure;
    QByteArray frame;

    bool operator==(const Delivery& o) const
    {
        return outcome == o.outcome && versionError == o.versionError && mcntFailure == o.mcntFailure &&
               frame == o.frame;
    }
};

// Accepts the collected frame and checks what came of it against the rules.
Delivery accept(RxAssembler& rx, const QByteArray& streamSinceReset)
{
    check(rx.Collected() >= FRAME_HEADER_SIZE && rx.Collected() < MSGU_SIZE, "collected size out of range");
    const uint8_t old = rx.LastMcnt();
    const RxAssembler::Acceptance a = rx.ProcessRxData();
    check(rx.Collected() == 0, "collection not restarted after a frame");
    check(a.outcome != RxAssembler::Acceptance::Dropped, "a collected frame was dropped");
    check(a.oldMcnt == old, "wrong previous counter");

    Delivery d{int(a.outcome), a.versionError, a.mcntFailure, QByteArray()};
    if (a.outcome == RxAssembler::Acceptance::Duplicate) {
        check(a.newMcnt == old && rx.LastMcnt() == old, "duplicate changed the counter");
        return d;
    }
    const MsgU_t& m = rx.Message();
    const int length = m.length;
    check(std::memcmp(m.magic, FRAME_MAGIC, 4) == 0, "delivered frame without magic");
    check(length >= FRAME_HEADER_SIZE, "delivered frame shorter than a header");
    for (int i = length; i < MSGU_SIZE; ++i)
        check(m.bytes()[i] == 0, "record not zeroed past the frame");
    check(rx.LastMcnt() == m.mcnt && a.newMcnt == m.mcnt, "counter not taken from the frame");
    check(a.versionError == (m.version != PROTOCOL_VERSION), "version report wrong");
    const bool jump = int(a.newMcnt) != int(old) + 2 && old != 255 && a.newMcnt != 1;
    check(a.mcntFailure == jump, "counter rule wrong");
    d.frame = QByteArray(reinterpret_cast<const char*>(m.bytes()), length);
    check(streamSinceReset.contains(d.frame), "delivered bytes not a piece of the stream");
    return d;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(fuzzinput::silentHandler);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static RxRing ring;  // 4 KiB; emptied below before each input ends
    RxAssembler serial;
    RxAssembler usb;
    QVector<Delivery> bySerial;
    QVector<Delivery> byUsb;
    QByteArray stream;
    bool ringOverflowed = false;

    fuzzinput::Reader input(data, size);
    fuzzinput::Read read;
    while (input.Next(read)) {
        if (read.newConnection) {
            uint8_t sink[RxRing::Capacity];
            ring.Take(sink, RxRing::Capacity);
            serial.Reset();
            usb.Reset();
            stream.clear();
            continue;
        }
        stream += read.bytes;
        const auto* bytes = reinterpret_cast<const uint8_t*>(read.bytes.constData());

        // Serial: the channel pushes a read whole or not at all.
        if (!ring.Push(bytes, read.bytes.size()))
            ringOverflowed = true;
        check(ring.Count() < RxRing::Capacity, "ring over capacity");
        for (;;) {
            const bool complete = serial.CollectFrom(ring);
            check(serial.Collected() < MSGU_SIZE, "serial collection past a frame");
            if (!complete) {
                check(ring.Empty(), "collection stopped with bytes in the ring");
                break;
            }
            bySerial.append(accept(serial, stream));
        }

        // USB: the manager drains kept bytes before every read.
        while (usb.CollectSurplus())
            byUsb.append(accept(usb, stream));
        check(usb.SurplusCount() == 0, "surplus left after draining");
        check(usb.Feed(bytes, read.bytes.size()), "a drained store refused a read");
        check(usb.SurplusCount() <= RxAssembler::SurplusCapacity, "surplus over capacity");
        while (usb.CollectSurplus())
            byUsb.append(accept(usb, stream));
        check(usb.Collected() < MSGU_SIZE, "usb collection past a frame");
    }

    if (!ringOverflowed)
        check(bySerial == byUsb, "serial and USB paths disagree");

    uint8_t sink[RxRing::Capacity];
    ring.Take(sink, RxRing::Capacity);
    return 0;
}
