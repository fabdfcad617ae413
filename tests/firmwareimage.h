#ifndef FIRMWAREIMAGE_H
#define FIRMWAREIMAGE_H

// Firmware-like bytes without a DFU suffix, different for each seed, so a
// test can tell which image reached the boot loader.

#include <QByteArray>
#include <cstdint>

inline QByteArray imageBody(int size, uint8_t seed)
{
    QByteArray body(size, '\0');
    uint32_t x = 0x9e3779b9u ^ seed;
    for (int i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        body[i] = char(x >> 24);
    }
    return body;
}

#endif
