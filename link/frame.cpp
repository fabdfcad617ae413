/*
 * Computes the CRC over whole frames with four lookup tables that are built at compile time and
 * consume four bytes per step. sealFrame writes the magic, length, version, counter and CRC into a
 * filled buffer. encodeFrame checks the length bounds, advances the caller's counter and seals the
 * record before copying it out. findMagic locates frame starts for the receiving side.
 */
#include "link/frame.h"

#include <QList>
#include <QMetaType>
#include <array>

namespace {

// Reflected tables of 0xA001, built once at compile time: table k gives a
// byte's contribution followed by k zero bytes, so four bytes take one step.
using CrcTables = std::array<std::array<uint16_t, 256>, 4>;

constexpr CrcTables makeCrcTables()
{
    CrcTables t{};
    for (int i = 0; i < 256; ++i) {
        uint16_t crc = uint16_t(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
        // Entry i of table 0 is the CRC of the single byte i from a zero start, after eight
        // shift-and-xor steps.
        t[0][size_t(i)] = crc;
    }
    for (size_t k = 1; k < t.size(); ++k)
        for (size_t i = 0; i < 256; ++i)
            t[k][i] = uint16_t((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
    return t;
}

constexpr CrcTables kCrc = makeCrcTables();

} // namespace

uint16_t crc16Arc(const uint8_t* data, int size)
{
    uint16_t crc = 0;
    int i = 0;
    for (; i + 4 <= size; i += 4) {
        // The low byte of x still has three bytes to pass, so it uses table 3; the high byte has
        // two, so it uses table 2.
        const uint16_t x = uint16_t(crc ^ (data[i] | (data[i + 1] << 8)));
        crc = uint16_t(kCrc[3][x & 0xFF] ^ kCrc[2][x >> 8] ^ kCrc[1][data[i + 2]] ^ kCrc[0][data[i + 3]]);
    }
    // The 0 to 3 leftover bytes are folded in one at a time; a size of 0 or less returns 0.
    for (; i < size; ++i)
        crc = uint16_t((crc >> 8) ^ kCrc[0][(crc ^ data[i]) & 0xFF]);
    return crc;
}

void sealFrame(uint8_t* frame, int length, uint8_t mcnt)
{
    std::memcpy(frame + OFS_MAGIC, FRAME_MAGIC, 4);
    frame[OFS_LENGTH] = uint8_t(length);
    frame[OFS_VERSION] = PROTOCOL_VERSION;
    frame[OFS_MCNT] = mcnt;
    // The CRC field is zeroed first, so the sum covers the whole frame with that field as zero.
    frame[OFS_CRC] = 0;
    frame[OFS_CRC + 1] = 0;
    writeLe16(frame + OFS_CRC, crc16Arc(frame, length));
}

QByteArray encodeFrame(MsgD_t& msg, uint8_t& counter)
{
    const int length = msg.length;
    if (length < FRAME_HEADER_SIZE || length > MSGD_SIZE)
        return QByteArray();
    // The counter steps by 2 and wraps in 8 bits, so 254 becomes 0 and 255 becomes 1.
    counter = uint8_t(counter + 2);
    sealFrame(msg.bytes(), length, counter);
    return QByteArray(reinterpret_cast<const char*>(msg.bytes()), length);
}

int findMagic(const QByteArray& data, int from)
{
    // The magic array is built once and reused by every search.
    static const QByteArray magic(reinterpret_cast<const char*>(FRAME_MAGIC), 4);
    return data.indexOf(magic, from);
}

void registerMessageTypes()
{
    qRegisterMetaType<MsgU_t>("MsgU_t");
    qRegisterMetaType<MsgD_t>("MsgD_t");
    qRegisterMetaType<param_t>("param_t");
    qRegisterMetaType<QList<int>>("QList<int>");
}
