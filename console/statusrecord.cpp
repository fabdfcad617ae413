/*
 * Decodes a device status record from a fixed-size byte copy and formats its fields for display.
 * The constructors zero the buffer and copy at most STATUS_RECORD_SIZE bytes, so a short message
 * leaves the rest zero. Accessors read fixed offsets, and byteAt returns 0 outside the buffer.
 */
#include "console/statusrecord.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>
#include <cstring>

StatusRecord::StatusRecord() { std::memset(bytes, 0, sizeof bytes); }

StatusRecord::StatusRecord(const uint8_t* payload, int available) : StatusRecord()
{
    const int n = std::clamp(available, 0, STATUS_RECORD_SIZE);
    if (payload && n > 0)
        std::memcpy(bytes, payload, size_t(n));
}

StatusRecord StatusRecord::fromMessage(const MsgU_t& msg)
{
    // A length shorter than the header gives 0 payload bytes, and a length beyond the payload
    // array is capped.
    const int payloadBytes = std::clamp(int(msg.length) - FRAME_HEADER_SIZE, 0, MSGU_PAYLOAD_SIZE);
    return StatusRecord(msg.payload, payloadBytes);
}

uint8_t StatusRecord::byteAt(int offset) const
{
    return (offset >= 0 && offset < STATUS_RECORD_SIZE) ? bytes[offset] : 0;
}

bool StatusRecord::operator==(const StatusRecord& other) const
{
    return std::memcmp(bytes, other.bytes, sizeof bytes) == 0;
}

// Values are widened to 64 bits before llabs, so even the most negative value has a magnitude.
int64_t StatusRecord::speedMagnitude() const { return std::llabs(int64_t(speed())); }
int64_t StatusRecord::currentMagnitude() const { return std::llabs(int64_t(current())); }

double StatusRecord::servoBarValue() const { return double(servo()); }

int StatusRecord::positionPercent(uint16_t position)
{
    // Maps 0 to 65535 onto 0 to 99, truncating: 32768 gives 50 and 65535 gives 99.
    return int(int64_t(position) * 100 / 65536);
}

double StatusRecord::fixedMagnitudeVolts(s16b16 value)
{
    // Divides the magnitude by 65536, so a raw 98304 gives 1.5.
    return double(std::llabs(int64_t(value))) / 65536.0;
}

bool StatusRecord::motorPresent() const
{
    // A master reports the motor in the low two flag bits; a slave reports it in a separate byte.
    if (isMaster())
        return (flags() & 0x03) != 0;
    return motorByte() != 0;
}

QByteArray StatusRecord::rs232IdBytes() const
{
    // The reported length is capped at RS232_ID_MAX_LENGTH, so a bad length never reads past the
    // text field.
    const int n = std::min(int(rs232IdLength()), RS232_ID_MAX_LENGTH);
    return QByteArray(reinterpret_cast<const char*>(bytes + ST_RS232_TEXT), n);
}

QString StatusRecord::rs232IdText() const { return printableIdentifierText(rs232IdBytes()); }

QString printableIdentifierText(const QByteArray& raw)
{
    // The device may pad a short identifier with NULs: padding is no text.
    int end = raw.size();
    while (end > 0 && raw.at(end - 1) == '\0')
        --end;
    QString text;
    for (int i = 0; i < end; ++i) {
        const uint8_t b = uint8_t(raw.at(i));
        // Backslash is escaped too, so every escape in the output comes from a byte: 0x5C becomes
        // \x5C and 0x07 becomes \x07.
        if (b >= 0x20 && b <= 0x7E && b != '\\')
            text += QLatin1Char(char(b));
        else
            text += QString::asprintf("\\x%02X", unsigned(b));
    }
    return text;
}

QString StatusRecord::speedText() const { return QString::number(speedMagnitude()); }
QString StatusRecord::currentText() const { return QString::number(currentMagnitude()); }
QString StatusRecord::potText() const { return QString::asprintf("%02i", int(pot())); }
QString StatusRecord::batteryTxText() const { return QString::asprintf("%.2f", batteryTxVolts()); }
QString StatusRecord::batteryRxText() const { return QString::asprintf("%.2f", batteryRxVolts()); }
QString StatusRecord::btQualityText() const { return QString::asprintf("%.0f", double(btQuality())); }

QString StatusRecord::sourceText() const
{
    switch (source()) {
    case 1:
        return QCoreApplication::translate("MainWindow", "Master");
    case 0:
        return QCoreApplication::translate("MainWindow", "Slave");
    default:
        // Any other source value shows an untranslated "?".
        return QStringLiteral("?");
    }
}
