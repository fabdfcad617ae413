#ifndef FUZZINPUT_H
#define FUZZINPUT_H

// The shape every receive fuzzer reads its input in: a sequence of reads as
// the device's bytes arrive. Each read is a length byte L followed by L bytes
// (fewer at the end of the input); L == 0 stands for a new connection.

#include "link/msgtypes.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzzinput {

struct Read {
    bool newConnection = false;
    QByteArray bytes;
};

class Reader
{
public:
    Reader(const uint8_t* data, size_t size) : data(data), size(size) {}

    bool Next(Read& read)
    {
        if (pos >= size)
            return false;
        const size_t n = data[pos++];
        read.newConnection = n == 0;
        const size_t take = n < size - pos ? n : size - pos;
        read.bytes = QByteArray(reinterpret_cast<const char*>(data + pos), int(take));
        pos += take;
        return true;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};

// The shape every decoder fuzzer reads a reply in: the frame's length byte
// followed by payload bytes. The length may claim more or fewer bytes than
// follow. Bytes past the length stay in the record (the manager zeroes them),
// so a decoder that reads beyond the frame shows it.
inline MsgU_t replyOf(uint8_t type, const uint8_t* data, size_t size)
{
    MsgU_t msg;
    std::memset(&msg, 0, sizeof msg);
    std::memcpy(msg.magic, FRAME_MAGIC, sizeof msg.magic);
    msg.type = type;
    msg.version = PROTOCOL_VERSION;
    if (size == 0)
        return msg;
    msg.length = data[0];
    const size_t n = size - 1 < size_t(MSGU_PAYLOAD_SIZE) ? size - 1 : size_t(MSGU_PAYLOAD_SIZE);
    std::memcpy(msg.payload, data + 1, n);
    return msg;
}

// Payload bytes of a reply that count: those inside its length.
inline int payloadBytesOf(const MsgU_t& msg)
{
    const int n = int(msg.length) - FRAME_HEADER_SIZE;
    return n < 0 ? 0 : n > MSGU_PAYLOAD_SIZE ? MSGU_PAYLOAD_SIZE : n;
}

// Text a widget may show: printable ASCII only, no more than `maxLength`.
inline bool isPlainText(const QString& text, int maxLength)
{
    if (text.size() > maxLength)
        return false;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

// Debug lines of the code under test would only slow the fuzzer down.
inline void silentHandler(QtMsgType, const QMessageLogContext&, const QString&) {}

[[noreturn]] inline void fail(const char* what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

inline void check(bool condition, const char* what)
{
    if (!condition)
        fail(what);
}

} // namespace fuzzinput

#endif
