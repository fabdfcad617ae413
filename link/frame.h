#ifndef FRAME_H
#define FRAME_H

// CRC-16/ARC, frame encoding and the frame tests shared by both channels and
// the communication manager.

#include "link/msgtypes.h"

#include <QByteArray>
#include <cstdint>

uint16_t crc16Arc(const uint8_t* data, int size);

// Advances the counter by 2, writes magic, version, counter and CRC into the
// record and returns the first `length` bytes. Returns an empty array (and
// leaves the counter alone) when the record's length is outside 10..64.
QByteArray encodeFrame(MsgD_t& msg, uint8_t& counter);

// Writes magic, version, counter and CRC of an already filled frame buffer of
// `length` bytes (used by the simulated controller for its replies).
void sealFrame(uint8_t* frame, int length, uint8_t mcnt);

// Index of the first full magic in data, or -1.
int findMagic(const QByteArray& data, int from = 0);

// Registers MsgU_t (and the other records) with the meta-type system.
void registerMessageTypes();

#endif
