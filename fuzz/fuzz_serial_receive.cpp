// The whole serial receive path on any byte stream: the channel's frame
// cutting over reads that end anywhere and come at any pace, whole frames
// into the receive ring, and the manager collecting and accepting them one
// per step. Every frame the cutter gives is well-formed and a piece of the
// stream, what it keeps stays below one frame, and the manager delivers
// exactly the cutter's frames, in order and unchanged.

#include "fuzzinput.h"

#include "link/framecutter.h"
#include "link/msgtypes.h"
#include "link/rxring.h"
#include "protocol/rxassembler.h"

#include <QVector>

#include <cstring>

using fuzzinput::check;

namespace {

void checkCutFrame(const QByteArray& frame, const QByteArray& streamSinceReset)
{
    const auto* p = reinterpret_cast<const uint8_t*>(frame.constData());
    check(frame.size() >= FRAME_HEADER_SIZE && frame.size() < FrameCutter::MaxFrame, "cut frame size");
    check(std::memcmp(p, FRAME_MAGIC, 4) == 0, "cut frame without magic");
    check(p[OFS_LENGTH] == frame.size(), "cut frame length byte differs from its size");
    check(p[OFS_TYPE] != 0xFF, "cut frame of the unknown type");
    check(streamSinceReset.contains(frame), "cut frame not a piece of the stream");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(fuzzinput::silentHandler);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static RxRing ring;  // emptied below before each input ends
    FrameCutter cutter;
    RxAssembler rx;
    QVector<QByteArray> pushed;  // frames in the ring, oldest first
    QByteArray stream;
    qint64 nowMs = 0;

    fuzzinput::Reader input(data, size);
    fuzzinput::Read read;
    while (input.Next(read)) {
        if (read.newConnection) {
            cutter.Reset();
            check(cutter.PendingSize() == 0, "reset kept bytes");
            uint8_t sink[RxRing::Capacity];
            ring.Take(sink, RxRing::Capacity);
            rx.Reset();
            pushed.clear();
            stream.clear();
            continue;
        }
        stream += read.bytes;
        // The read's length picks the time since the last one: none below 64
        // bytes, then a pause, a pause at the silence limit itself, a silence.
        nowMs += (read.bytes.size() >> 6) * 25;
        const CutResult cut = cutter.Feed(read.bytes, nowMs);
        check(cutter.PendingSize() < FrameCutter::MaxFrame, "cutter keeps more than a frame");
        for (const QByteArray& frame : cut.frames) {
            checkCutFrame(frame, stream);
            // Whole or not at all, as the channel does.
            if (ring.Push(reinterpret_cast<const uint8_t*>(frame.constData()), frame.size()))
                pushed.append(frame);
        }

        // One frame per manager step until the ring is empty.
        while (rx.CollectFrom(ring)) {
            check(!pushed.isEmpty(), "a frame no one pushed");
            const QByteArray expected = pushed.takeFirst();
            check(rx.Collected() == expected.size(), "collected size differs from the pushed frame");
            check(ring.Count() == [&] {
                int n = 0;
                for (const QByteArray& f : pushed)
                    n += f.size();
                return n;
            }(), "step took more than one frame off the ring");
            const uint8_t old = rx.LastMcnt();
            const RxAssembler::Acceptance a = rx.ProcessRxData();
            const uint8_t mcnt = uint8_t(expected.at(OFS_MCNT));
            if (mcnt == old) {
                check(a.outcome == RxAssembler::Acceptance::Duplicate, "duplicate not recognised");
            } else {
                check(a.outcome == RxAssembler::Acceptance::Delivered, "cut frame not delivered");
                check(QByteArray(reinterpret_cast<const char*>(rx.Message().bytes()), expected.size()) ==
                          expected,
                      "delivered frame differs from the cut frame");
            }
        }
        check(ring.Empty() && pushed.isEmpty(), "frames left behind");
        check(rx.Collected() == 0, "partial frame from whole frames");
    }

    uint8_t sink[RxRing::Capacity];
    ring.Take(sink, RxRing::Capacity);
    return 0;
}
