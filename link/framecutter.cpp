#include "link/framecutter.h"

#include "link/frame.h"
#include "link/msgtypes.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t UNKNOWN_TYPE = 0xFF;

// Length of the longest tail of data[from..] that is a proper prefix of the
// magic (1..3 bytes), or 0. Such a tail may be the start of a frame whose
// magic is completed by the next read.
int trailingMagicPrefix(const QByteArray& data, int from)
{
    const int size = data.size();
    for (int k = 3; k >= 1; --k) {
        if (size - from < k)
            continue;
        bool match = true;
        for (int i = 0; i < k && match; ++i)
            match = uint8_t(data[size - k + i]) == FRAME_MAGIC[i];
        if (match)
            return k;
    }
    return 0;
}

CutEvent cutShort(const QByteArray& bytes, qint64 quietMs, bool newFrame)
{
    CutEvent e{CutEvent::CutShort, bytes};
    e.value = bytes.size() > OFS_LENGTH ? uint8_t(bytes[OFS_LENGTH]) : 0;
    e.quietMs = quietMs;
    e.newFrame = newFrame;
    return e;
}

} // namespace

QString hexBytes(const QByteArray& bytes)
{
    // By table: a formatted print per byte made this the cost of a flood.
    static const char digits[] = "0123456789ABCDEF";
    QString text(bytes.size() * 3, QLatin1Char(' '));
    QChar* out = text.data();
    for (char c : bytes) {
        out[0] = QLatin1Char(digits[uint8_t(c) >> 4]);
        out[1] = QLatin1Char(digits[uint8_t(c) & 0x0F]);
        out += 3;
    }
    return text;
}

// A dropped read can be kilobytes of noise; its first bytes tell what it was,
// and formatting all of it under a flood costs more than the flood itself.
QString hexPreview(const QByteArray& bytes)
{
    constexpr int shown = 64;
    if (bytes.size() <= shown)
        return hexBytes(bytes);
    return hexBytes(bytes.left(shown)) + QStringLiteral("... (%1 bytes)").arg(bytes.size());
}

QString CutEvent::LogText() const
{
    switch (kind) {
    case UnknownData:
        return QStringLiteral("Unknown data");
    case NoiseDropped:
        return QStringLiteral("Noise dropped: %1 bytes before the frame magic").arg(bytes.size());
    case UnknownMessage:
        return QStringLiteral("Unknown message");
    case InvalidLength:
        return QStringLiteral("Invalid header");
    case IncompleteDropped:
        return QStringLiteral("Ooops");
    case CutShort: {
        const QString of = value > 0 ? QString::number(value) : QStringLiteral("?");
        return newFrame ? QStringLiteral("Incomplete frame dropped: %1 of %2 bytes, a new frame began after them")
                              .arg(bytes.size()).arg(of)
                        : QStringLiteral("Incomplete frame dropped: %1 of %2 bytes, then nothing for %3 ms")
                              .arg(bytes.size()).arg(of).arg(quietMs);
    }
    case PartialKept:
    case TooLarge:
        break;
    }
    return QString();
}

QStringList CutEvent::DebugLines() const
{
    switch (kind) {
    case UnknownData:
        return {QStringLiteral("VCOM: RX Unknown data error"), QStringLiteral("Rx: ") + hexPreview(bytes)};
    case NoiseDropped:
        return {QStringLiteral("VCOM: RX noise dropped before the frame magic"),
                QStringLiteral("Rx: ") + hexPreview(bytes)};
    case UnknownMessage:
        return {QStringLiteral("VCOM: RX ID error")};
    case InvalidLength:
        return {QStringLiteral("VCOM: RX Header error, length byte %1 is below the header size").arg(value),
                QStringLiteral("Rx: ") + hexPreview(bytes)};
    case PartialKept:
        return {QStringLiteral("VCOM: RX incomplete frame kept for the next read: %1 of %2 bytes")
                    .arg(bytes.size())
                    .arg(bytes.size() >= FRAME_HEADER_SIZE ? QString::number(value) : QStringLiteral("?"))};
    case IncompleteDropped:
        return {QStringLiteral("VCOM: RX protocol error, incomplete frame of %1 bytes dropped").arg(bytes.size()),
                QStringLiteral("Rx: ") + hexPreview(bytes)};
    case TooLarge:
        return {QStringLiteral("Message (cont) Length too large error detected: %1").arg(value)};
    case CutShort:
        return {QStringLiteral("VCOM: RX frame cut short, %1 bytes dropped after %2 ms %3")
                    .arg(bytes.size())
                    .arg(quietMs)
                    .arg(newFrame ? QStringLiteral("of pause before a new magic") : QStringLiteral("without a byte")),
                QStringLiteral("Rx: ") + hexBytes(bytes)};
    }
    return {};
}

CutResult FrameCutter::Feed(const QByteArray& data, qint64 nowMs, bool ownBurst)
{
    CutResult result;
    // Only a begun frame (a whole magic) can be cut short; a lone magic
    // prefix that the next bytes do not complete falls out as noise anyway.
    const qint64 quiet = nowMs - lastBytesMs;
    if (pending.size() >= 4) {
        if (quiet > SilenceMs) {
            result.events.append(cutShort(pending, quiet, false));
            pending.clear();
            pauseAt = -1;
        } else if (!data.isEmpty() && (quiet > PauseMs || ownBurst) && pauseAt < 0) {
            pauseAt = pending.size();
            pauseMs = quiet;
        }
    }
    if (data.isEmpty())
        return result;
    lastBytesMs = nowMs;

    const QByteArray buf = pending + data;
    pending.clear();
    const int size = buf.size();
    int pos = 0;

    if (pauseAt >= 0) {
        // The bytes after the pause start a new frame or go on with the old one.
        const int length = pauseAt > OFS_LENGTH ? uint8_t(buf[OFS_LENGTH]) : MaxFrame - 1;
        const int after = std::min(size - pauseAt, 4);
        const bool magicSoFar = std::memcmp(buf.constData() + pauseAt, FRAME_MAGIC, size_t(after)) == 0;
        if (magicSoFar && after == 4) {
            result.events.append(cutShort(buf.left(pauseAt), pauseMs, true));
            pos = pauseAt;
            pauseAt = -1;
        } else if (magicSoFar && size < length) {
            // Too few bytes to tell yet; the old frame is not complete either.
            pending = buf;
            result.events.append({CutEvent::PartialKept, pending, pauseAt > OFS_LENGTH ? length : 0});
            return result;
        } else {
            pauseAt = -1;
        }
    }

    while (pos < size) {
        const int magic = findMagic(buf, pos);
        if (magic < 0) {
            // No frame starts in the rest; a tail that may begin a magic is kept.
            const int keep = trailingMagicPrefix(buf, pos);
            if (size - keep > pos)
                result.events.append({CutEvent::UnknownData, buf.mid(pos, size - keep - pos)});
            pending = buf.right(keep);
            break;
        }
        if (magic > pos) {
            result.events.append({CutEvent::NoiseDropped, buf.mid(pos, magic - pos)});
            pos = magic;
        }

        const int left = size - pos;
        if (left < FRAME_HEADER_SIZE) {
            pending = buf.mid(pos);
            result.events.append({CutEvent::PartialKept, pending});
            break;
        }
        if (uint8_t(buf[pos + OFS_TYPE]) == UNKNOWN_TYPE) {
            result.events.append({CutEvent::UnknownMessage, buf.mid(pos)});
            break;
        }
        const int length = uint8_t(buf[pos + OFS_LENGTH]);
        if (length < FRAME_HEADER_SIZE) {
            result.events.append({CutEvent::InvalidLength, buf.mid(pos), length});
            break;
        }
        if (length > left) {
            // Cannot happen with an 8-bit length byte; kept as a guard for the
            // bound on what is held between reads.
            if (left >= MaxFrame) {
                result.events.append({CutEvent::TooLarge, buf.mid(pos), MaxFrame});
                break;
            }
            pending = buf.mid(pos);
            result.events.append({CutEvent::PartialKept, pending, length});
            break;
        }
        result.frames.append(buf.mid(pos, length));
        pos += length;
    }
    return result;
}

QVector<CutEvent> FrameCutter::Reset()
{
    QVector<CutEvent> events;
    // A lone magic prefix is no frame yet; anything from a full magic on is.
    if (pending.size() >= 4)
        events.append({CutEvent::IncompleteDropped, pending});
    pending.clear();
    pauseAt = -1;
    return events;
}
