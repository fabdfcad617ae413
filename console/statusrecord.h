#ifndef STATUSRECORD_H
#define STATUSRECORD_H

// The controller's status record (payload of an ID_STATUS reply) and the
// texts and bar values the status panel shows for it. Everything here is pure:
// the window decodes through these functions and tests call them directly.

#include "link/msgtypes.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

constexpr int STATUS_RECORD_SIZE = 81;

// Byte offsets inside the status record (payload offsets, little-endian fields).
enum StatusOffset : int {
    ST_SERVO = 1,          // 64 bits, unsigned
    ST_SPEED = 9,          // 32 bits, signed
    ST_CURRENT = 13,       // 32 bits, signed
    ST_POT = 17,           // 32 bits, signed
    ST_SOURCE = 21,        // 8 bits: 1 master, 0 slave
    ST_MOTOR = 22,         // 8 bits: motor present when the source is not 1
    ST_BATTERY_TX = 23,    // s16b16
    ST_BATTERY_RX = 27,    // s16b16
    ST_BT_QUALITY = 31,    // 32 bits, unsigned
    ST_RS232_LENGTH = 35,  // 8 bits
    ST_RS232_TEXT = 36,    // as many bytes as the length says, cut at the record's end
    ST_AXES = 66,          // bit 0 focus, bit 1 iris, bit 2 zoom
    ST_FOCUS = 67,         // 16 bits, unsigned
    ST_IRIS = 69,          // 16 bits, unsigned
    ST_ZOOM = 71,          // 16 bits, unsigned
    ST_FLAGS = 73,         // bits 0/1 motor present (source 1), bits 2/3 external control
    ST_HW_REVISION = 77,   // 8 bits
};

constexpr int RS232_ID_MAX_LENGTH = STATUS_RECORD_SIZE - ST_RS232_TEXT;  // 45

class StatusRecord
{
public:
    StatusRecord();  // all zero
    // Copies up to 81 bytes; bytes the source does not hold read as zero.
    StatusRecord(const uint8_t* payload, int available);
    // The record of a received frame: only bytes inside the frame's length
    // count, so a short frame never shows bytes left over from an earlier one.
    static StatusRecord fromMessage(const MsgU_t& msg);

    const uint8_t* data() const { return bytes; }
    uint8_t byteAt(int offset) const;
    bool operator==(const StatusRecord& other) const;
    bool operator!=(const StatusRecord& other) const { return !(*this == other); }

    // Raw fields.
    uint64_t servo() const { return readLe64(bytes + ST_SERVO); }
    int32_t speed() const { return readLeS32(bytes + ST_SPEED); }
    int32_t current() const { return readLeS32(bytes + ST_CURRENT); }
    int32_t pot() const { return readLeS32(bytes + ST_POT); }
    uint8_t source() const { return bytes[ST_SOURCE]; }
    uint8_t motorByte() const { return bytes[ST_MOTOR]; }
    s16b16 batteryTx() const { return readLeS32(bytes + ST_BATTERY_TX); }
    s16b16 batteryRx() const { return readLeS32(bytes + ST_BATTERY_RX); }
    uint32_t btQuality() const { return readLe32(bytes + ST_BT_QUALITY); }
    uint8_t rs232IdLength() const { return bytes[ST_RS232_LENGTH]; }
    uint8_t axisBits() const { return bytes[ST_AXES]; }
    uint16_t focusPosition() const { return readLe16(bytes + ST_FOCUS); }
    uint16_t irisPosition() const { return readLe16(bytes + ST_IRIS); }
    uint16_t zoomPosition() const { return readLe16(bytes + ST_ZOOM); }
    uint8_t flags() const { return bytes[ST_FLAGS]; }
    uint8_t hardwareRevision() const { return bytes[ST_HW_REVISION]; }

    // Magnitudes, in a type wide enough for |INT32_MIN|.
    int64_t speedMagnitude() const;
    int64_t currentMagnitude() const;

    // Values for the bars.
    double servoBarValue() const;  // the unsigned field as it stands
    double speedBarValue() const { return double(speedMagnitude()); }
    int focusPercent() const { return positionPercent(focusPosition()); }
    int irisPercent() const { return positionPercent(irisPosition()); }
    int zoomPercent() const { return positionPercent(zoomPosition()); }
    static int positionPercent(uint16_t position);

    // Battery voltages: |s16b16| in volts.
    double batteryTxVolts() const { return fixedMagnitudeVolts(batteryTx()); }
    double batteryRxVolts() const { return fixedMagnitudeVolts(batteryRx()); }
    static double fixedMagnitudeVolts(s16b16 value);

    // Radio buttons of the active axes.
    bool focusAxisSelected() const { return axisBits() & 0x01; }
    bool irisAxisSelected() const { return axisBits() & 0x02; }
    bool zoomAxisSelected() const { return axisBits() & 0x04; }

    bool isMaster() const { return source() == 1; }
    // Source 1 reports the motor in bits 0/1 of the flags, any other source in byte 22.
    bool motorPresent() const;
    // Bits of value 4 and 8 of the flags.
    uint8_t externalControlBits() const { return flags() & 0x0C; }
    bool externalControl() const { return externalControlBits() != 0; }
    // Revisions above 9 carry the external-lens choice.
    bool externalLensAvailable() const { return hardwareRevision() > 9; }

    // The RS232 identifier bytes: as many as the length byte says, cut to the
    // bytes the record holds.
    QByteArray rs232IdBytes() const;
    // The identifier as display text: trailing NUL padding dropped, printable
    // ASCII kept, every other byte shown as "\xNN" (a backslash itself as
    // "\x5C") so nothing unprintable reaches a widget and nothing is hidden.
    QString rs232IdText() const;

    // Display texts.
    QString speedText() const;      // "%i" of |speed|
    QString currentText() const;    // "%i" of |current|
    QString potText() const;        // "%02i"
    QString batteryTxText() const;  // "%.2f" volts
    QString batteryRxText() const;  // "%.2f" volts
    QString btQualityText() const;  // "%.0f"
    QString sourceText() const;     // "Master", "Slave" or "?"

private:
    uint8_t bytes[STATUS_RECORD_SIZE];
};

// Label text of raw identifier bytes (shared with the parameter pages).
QString printableIdentifierText(const QByteArray& raw);

#endif
