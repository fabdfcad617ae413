#ifndef MSGTYPES_H
#define MSGTYPES_H

// Message records and constants of the wire protocol with the controller.
// Every multi-byte field on the wire is little-endian; the records are byte
// arrays with explicit accessors so the layout never depends on the host.

#include <QMetaType>
#include <cstddef>
#include <cstdint>
#include <cstring>

enum MsgType : uint8_t {
    ID_VERSION = 1,
    ID_PARAM = 7,
    ID_STATUS = 8,
    ID_STM_PROG = 14,
    ID_COMMAND = 16,
};

enum ParamOperation : uint8_t {
    PARAM_READ = 0,
    PARAM_WRITE = 1,
    PARAM_READ_ALL = 2,
};

constexpr int FRAME_HEADER_SIZE = 10;
constexpr int MSGD_SIZE = 64;
constexpr int MSGU_SIZE = 256;
constexpr int MSGD_PAYLOAD_SIZE = MSGD_SIZE - FRAME_HEADER_SIZE;  // 54
constexpr int MSGU_PAYLOAD_SIZE = MSGU_SIZE - FRAME_HEADER_SIZE;  // 246
constexpr uint8_t PROTOCOL_VERSION = 3;
constexpr uint8_t FRAME_MAGIC[4] = {0x00, 0x01, 0x00, 0x06};

// Offsets of the header fields within a frame.
enum FrameOffset : int {
    OFS_MAGIC = 0,
    OFS_TYPE = 4,
    OFS_LENGTH = 5,
    OFS_VERSION = 6,
    OFS_MCNT = 7,
    OFS_CRC = 8,
    OFS_PAYLOAD = 10,
};

inline uint16_t readLe16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t readLe32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline int32_t readLeS32(const uint8_t* p) { return int32_t(readLe32(p)); }
inline uint64_t readLe64(const uint8_t* p) { return uint64_t(readLe32(p)) | (uint64_t(readLe32(p + 4)) << 32); }
inline void writeLe16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void writeLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// A message to the device, laid out exactly like the frame it becomes.
struct MsgD_t {
    uint8_t magic[4];
    uint8_t type;
    uint8_t length;
    uint8_t version;
    uint8_t mcnt;
    uint8_t crc[2];
    uint8_t payload[MSGD_PAYLOAD_SIZE];

    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(this); }
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(this); }
};

// A message from the device: one received frame from its first byte.
struct MsgU_t {
    uint8_t magic[4];
    uint8_t type;
    uint8_t length;
    uint8_t version;
    uint8_t mcnt;
    uint8_t crc[2];
    uint8_t payload[MSGU_PAYLOAD_SIZE];

    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(this); }
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(this); }
};

// The parameter record; bytes 1..19 match payload bytes 1..19 of a parameter image.
struct param_t {
    uint8_t bytes[20];

    uint8_t kind() const { return bytes[0]; }
    int32_t runSpeed() const { return readLeS32(bytes + 4); }
    int32_t runAcceleration() const { return readLeS32(bytes + 8); }
    void setRunSpeed(int32_t v) { writeLe32(bytes + 4, uint32_t(v)); }
    void setRunAcceleration(int32_t v) { writeLe32(bytes + 8, uint32_t(v)); }
};

// Byte positions of the parameters inside param_t.
enum ParamByte : int {
    PB_KIND = 0,
    PB_SLEEP_DELAY = 1,      // id 46
    PB_SHUTDOWN_DELAY = 2,   // id 47
    PB_INIT_CURRENT = 3,     // id 48
    PB_RUN_SPEED = 4,        // id 49, 32 bits
    PB_RUN_ACCEL = 8,        // id 50, 32 bits
    PB_MOTOR_TYPE = 12,      // id 51
    PB_RUNNING_MOTOR = 13,   // id 52
    PB_ENCODER = 14,         // id 53
    PB_DIRECTION = 15,       // id 54
    PB_MOTOR_MANUF = 16,     // id 55
    PB_EXT_AXES = 17,        // id 79
    PB_BUZZER = 18,          // id 81
    PB_EXT_LENS = 19,        // id 84
};

// Signed 32-bit fixed point with 16 fraction bits.
using s16b16 = int32_t;
inline double s16b16ToDouble(s16b16 v) { return double(v) / 65536.0; }

static_assert(sizeof(MsgD_t) == MSGD_SIZE, "MsgD_t must be 64 bytes");
static_assert(sizeof(MsgU_t) == MSGU_SIZE, "MsgU_t must be 256 bytes");
static_assert(sizeof(param_t) == 20, "param_t must be 20 bytes");
static_assert(offsetof(MsgD_t, type) == OFS_TYPE && offsetof(MsgD_t, length) == OFS_LENGTH &&
                  offsetof(MsgD_t, version) == OFS_VERSION && offsetof(MsgD_t, mcnt) == OFS_MCNT &&
                  offsetof(MsgD_t, crc) == OFS_CRC && offsetof(MsgD_t, payload) == OFS_PAYLOAD,
              "MsgD_t must be laid out like the frame");
static_assert(offsetof(MsgU_t, type) == OFS_TYPE && offsetof(MsgU_t, length) == OFS_LENGTH &&
                  offsetof(MsgU_t, version) == OFS_VERSION && offsetof(MsgU_t, mcnt) == OFS_MCNT &&
                  offsetof(MsgU_t, crc) == OFS_CRC && offsetof(MsgU_t, payload) == OFS_PAYLOAD,
              "MsgU_t must be laid out like the frame");
static_assert(alignof(MsgD_t) == 1 && alignof(MsgU_t) == 1 && alignof(param_t) == 1,
              "records are plain byte layouts");

inline MsgD_t makeMsgD(uint8_t type)
{
    MsgD_t m;
    std::memset(&m, 0, sizeof m);
    m.type = type;
    return m;
}

// PARAM_READ: type 7, identifier 0, operation 0.
inline MsgD_t makeParamRead()
{
    MsgD_t m = makeMsgD(ID_PARAM);
    m.payload[1] = 0;
    m.payload[2] = PARAM_READ;
    return m;
}

Q_DECLARE_METATYPE(MsgU_t)
Q_DECLARE_METATYPE(MsgD_t)
Q_DECLARE_METATYPE(param_t)

#endif
