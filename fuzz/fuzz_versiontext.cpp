// The version record and its text on any reply: the eight fields come from
// the frame's own bytes and nothing past its length, and the text the status
// panel shows is plain printable text of bounded length that carries each
// field where the format puts it.

#include "fuzzinput.h"

#include "console/versiontext.h"

using fuzzinput::check;

namespace {

// Eight signed 32-bit numbers, four separators, "P" and the letter.
constexpr int MAX_TEXT = 8 * 11 + 8;

QString number(int32_t value, int width = 0)
{
    return QString::asprintf("%0*d", width, int(value));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(fuzzinput::silentHandler);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const MsgU_t msg = fuzzinput::replyOf(ID_VERSION, data, size);
    const int counted = std::min(fuzzinput::payloadBytesOf(msg), VERSION_RECORD_BYTES);

    // Canaries around the fields: nothing past the eighth is written.
    struct {
        int32_t before = 0x5A5A5A5A;
        int32_t fields[VERSION_FIELD_COUNT];
        int32_t after = 0x5A5A5A5A;
    } guarded;
    std::memset(guarded.fields, 0xA5, sizeof guarded.fields);
    copyVersionRecord(guarded.fields, msg);
    check(guarded.before == 0x5A5A5A5A && guarded.after == 0x5A5A5A5A, "written beside the fields");

    uint8_t expected[VERSION_RECORD_BYTES] = {};
    std::memcpy(expected, msg.payload, size_t(counted));
    for (int i = 0; i < VERSION_FIELD_COUNT; ++i)
        check(guarded.fields[i] == readLeS32(expected + 4 * i), "field not the frame's bytes");

    int32_t direct[VERSION_FIELD_COUNT];
    copyVersionRecord(direct, msg.payload, counted);
    check(std::memcmp(direct, guarded.fields, sizeof direct) == 0, "record of a frame differs from its bytes");

    const int32_t* f = guarded.fields;
    const QString text = firmwareVersionText(f);
    check(fuzzinput::isPlainText(text, MAX_TEXT), "version text not plain or too long");
    check(text == firmwareVersionText(f), "version text differs between calls");

    // Field by field, in the order the text holds them.
    QString rest = text;
    auto take = [&rest](const QString& part, const char* what) {
        check(rest.startsWith(part), what);
        rest.remove(0, part.size());
    };
    if (f[0] != 0)
        take(number(f[0]) + QLatin1Char('/'), "field 0 prefix");
    take(number(f[1], 3) + QLatin1Char(':') + number(f[2], 2) + QLatin1Char(' ') + number(f[3], 5),
         "fields 1 to 3");
    if (f[4] != 0)
        take(QLatin1Char('/') + number(f[4]) + QLatin1Char(' '), "field 4");
    if (f[7] != 0)
        take(QStringLiteral("P"), "prototype mark");
    check(!rest.isEmpty(), "release letter missing");
    const int64_t code = int64_t(f[5]) + 64;
    const QChar letter = rest.at(0);
    check(letter == ((code >= 0x20 && code <= 0x7E) ? QChar(char16_t(code)) : QChar('?')), "release letter");
    rest.remove(0, 1);
    if (f[7] != 0)
        take(number(f[7]), "field 7");
    check(rest == (f[6] != 0 ? number(f[6]) : QString()), "field 6 ends the text");
    return 0;
}
