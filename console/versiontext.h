#ifndef VERSIONTEXT_H
#define VERSIONTEXT_H

// The controller's version record (payload of an ID_VERSION reply) and the
// firmware version text the window shows for it.

#include "link/msgtypes.h"

#include <QString>
#include <cstdint>

constexpr int VERSION_FIELD_COUNT = 8;
constexpr int VERSION_RECORD_BYTES = VERSION_FIELD_COUNT * 4;  // 32

// Fields 0..7 from payload bytes 0..31, little-endian. Bytes the source does
// not hold read as zero; nothing beyond the eight fields is ever written.
void copyVersionRecord(int32_t (&fields)[VERSION_FIELD_COUNT], const uint8_t* payload, int available);
// Same, from a received frame: only bytes inside the frame's length count.
void copyVersionRecord(int32_t (&fields)[VERSION_FIELD_COUNT], const MsgU_t& msg);

// e.g. fields 0, 1, 2, 345, 0, 2, 0, 0 -> "001:02 00345B"; with field 7 = 3 -> "001:02 00345PB3".
QString firmwareVersionText(const int32_t fields[VERSION_FIELD_COUNT]);

#endif
