#include "console/versiontext.h"

#include <algorithm>
#include <cstring>

void copyVersionRecord(int32_t (&fields)[VERSION_FIELD_COUNT], const uint8_t* payload, int available)
{
    uint8_t raw[VERSION_RECORD_BYTES] = {};
    const int n = std::clamp(available, 0, VERSION_RECORD_BYTES);
    if (payload && n > 0)
        std::memcpy(raw, payload, size_t(n));
    for (int i = 0; i < VERSION_FIELD_COUNT; ++i)
        fields[i] = readLeS32(raw + 4 * i);
}

void copyVersionRecord(int32_t (&fields)[VERSION_FIELD_COUNT], const MsgU_t& msg)
{
    const int payloadBytes = std::clamp(int(msg.length) - FRAME_HEADER_SIZE, 0, MSGU_PAYLOAD_SIZE);
    copyVersionRecord(fields, msg.payload, payloadBytes);
}

namespace {

// The release letter: field 5 counts from "A" = 1. A code that is no
// printable character (a corrupt record) shows as "?" instead of a control
// character or a NUL that would cut the label text.
QChar releaseLetter(int32_t field5)
{
    const int64_t code = int64_t(field5) + 64;
    return (code >= 0x20 && code <= 0x7E) ? QChar(char16_t(code)) : QChar('?');
}

} // namespace

QString firmwareVersionText(const int32_t fields[VERSION_FIELD_COUNT])
{
    QString text;
    if (fields[0] != 0)
        text += QString::asprintf("%d/", int(fields[0]));
    text += QString::asprintf("%03d:%02d %05d", int(fields[1]), int(fields[2]), int(fields[3]));
    if (fields[4] != 0)
        text += QString::asprintf("/%d ", int(fields[4]));
    if (fields[7] != 0) {
        text += QLatin1Char('P');
        text += releaseLetter(fields[5]);
        text += QString::number(fields[7]);
    } else {
        text += releaseLetter(fields[5]);
    }
    if (fields[6] != 0)
        text += QString::number(fields[6]);
    return text;
}
