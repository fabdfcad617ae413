#ifndef FUZZINPUT_H
#define FUZZINPUT_H

// The shape every receive fuzzer reads its input in: a sequence of reads as
// the device's bytes arrive. Each read is a length byte L followed by L bytes
// (fewer at the end of the input); L == 0 stands for a new connection.

#include <QByteArray>
#include <QtGlobal>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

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
