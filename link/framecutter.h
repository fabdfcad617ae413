#ifndef FRAMECUTTER_H
#define FRAMECUTTER_H

// Cuts the serial byte stream into frames (magic + length byte). Reads of a
// USB serial device end anywhere: a 91-byte status reply often arrives as
// 64 + 27 bytes, so an incomplete frame or header at the end of a read is kept
// and completed by the next read(s). Bytes before a magic are line noise and
// are dropped. At most one frame's worth of bytes (below 256) is ever kept.
//
// Pure logic without a port or a thread, so it can be tested and fuzzed alone.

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
    };

    Kind kind;
    QByteArray bytes;  // the bytes concerned (dropped or kept)
    int value = 0;     // length byte (InvalidLength, PartialKept) or limit (TooLarge)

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

    // Feeds the bytes of one read; returns the frames completed by it.
    CutResult Feed(const QByteArray& data);

    // Forgets kept bytes (a new connection). Returns the event for a dropped
    // partial frame, if there was one (kind IncompleteDropped), else nothing.
    QVector<CutEvent> Reset();

    // Bytes kept from earlier reads (never more than MaxFrame - 1).
    int PendingSize() const { return pending.size(); }

private:
    QByteArray pending;  // starts with the magic or a prefix of it
};

// "00 01 0A " style rendering used in diagnostic lines.
QString hexBytes(const QByteArray& bytes);
// The same for at most the first 64 bytes, then "... (<size> bytes)".
QString hexPreview(const QByteArray& bytes);

#endif
