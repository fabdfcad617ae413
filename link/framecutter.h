#ifndef FRAMECUTTER_H
#define FRAMECUTTER_H

// Cuts the serial byte stream into frames (magic + length byte). Reads of a
// USB serial device end anywhere: a 91-byte status reply often arrives as
// 64 + 27 bytes, so an incomplete frame or header at the end of a read is kept
// and completed by the next read(s). Bytes before a magic are line noise and
// are dropped. At most one frame's worth of bytes (below 256) is ever kept.
// Both channels cut their input here (the USB one in the manager thread).
//
// A reply cut short must not be completed with the next reply's first bytes:
// a frame's bytes come in one burst (a whole 255-byte frame takes about 22 ms
// at 115200 baud), so a partial frame that gets no byte for SilenceMs is
// dropped, and one whose next bytes come after a pause of more than PauseMs
// (or in a USB transfer of their own) and start with the magic gives way to
// the frame that begins there. The
// check sum is not looked at: the controller may leave it unfilled.
//
// Pure logic without a port, a thread or a clock: the caller passes the time
// of each read, so it can be tested and fuzzed alone.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

struct CutEvent
{
    enum Kind {
        UnknownData,      // bytes without any magic after them: dropped
        NoiseDropped,     // bytes before a magic: dropped, cutting starts at the magic
        UnknownMessage,   // type byte 0xFF: the rest of the read is dropped
        InvalidLength,    // length byte below the header size: the rest of the read is dropped
        PartialKept,      // incomplete header or frame at the end of the read, kept
        IncompleteDropped,// Reset() dropped a kept partial frame
        TooLarge,         // a completion would grow past the frame limit: dropped
        CutShort,         // a partial frame whose bytes stopped: dropped
    };

    Kind kind;
    QByteArray bytes;  // the bytes concerned (dropped or kept)
    int value = 0;     // length byte (InvalidLength, PartialKept, CutShort) or limit (TooLarge)
    qint64 quietMs = 0;     // CutShort: how long no byte came
    bool newFrame = false;  // CutShort: a new frame began where its bytes stopped

    // The session-log text; empty for events that only go to the debug log.
    QString LogText() const;
    // The diagnostic lines, in order.
    QStringList DebugLines() const;
};

struct CutResult
{
    QVector<QByteArray> frames;  // complete frames, in stream order
    QVector<CutEvent> events;    // what happened to the other bytes, in stream order
};

class FrameCutter
{
public:
    static constexpr int MaxFrame = 256;
    // No byte for this long ends a partial frame: well over a whole frame's
    // time on the line, and below the manager's turn, so the next reply
    // cannot have begun yet.
    static constexpr qint64 SilenceMs = 50;
    // A magic after a pause this long starts a new frame.
    static constexpr qint64 PauseMs = 20;

    // Feeds the bytes of one read, received at nowMs (any steady clock);
    // returns the frames completed by it. An empty read only lets time pass:
    // a partial frame that has been quiet for SilenceMs is dropped.
    // ownBurst: the read is known to be a burst of its own (one USB
    // transfer), so its start counts as a pause whatever the clock says.
    CutResult Feed(const QByteArray& data, qint64 nowMs, bool ownBurst = false);

    // Forgets kept bytes (a new connection). Returns the event for a dropped
    // partial frame, if there was one (kind IncompleteDropped), else nothing.
    QVector<CutEvent> Reset();

    // Bytes kept from earlier reads (never more than MaxFrame - 1).
    int PendingSize() const { return pending.size(); }

private:
    QByteArray pending;   // starts with the magic or a prefix of it
    qint64 lastBytesMs = 0;
    // Where in pending the bytes after a pause begin, while it is not yet
    // known whether they start a new frame (-1: no such pause).
    int pauseAt = -1;
    qint64 pauseMs = 0;
};

// "00 01 0A " style rendering used in diagnostic lines.
QString hexBytes(const QByteArray& bytes);
// The same for at most the first 64 bytes, then "... (<size> bytes)".
QString hexPreview(const QByteArray& bytes);

#endif
