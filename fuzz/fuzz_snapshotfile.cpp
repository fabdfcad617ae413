// Snapshot files on any bytes. As a file: reading never crashes, a refused
// file says why, and an accepted one is a parameter image that writes and
// reads back equal, with the written text a fixed point. As the fields of a
// snapshot: any image, time, revision and texts the window could hold write
// a file that reads back as the same snapshot.

#include "fuzzinput.h"

#include "console/parametertable.h"
#include "console/snapshotfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

using fuzzinput::check;

namespace {

QTemporaryDir* scratch = nullptr;

bool same(const ParameterSnapshot& a, const ParameterSnapshot& b)
{
    return a.taken == b.taken && a.taken.offsetFromUtc() == b.taken.offsetFromUtc() &&
           a.firmwareVersion == b.firmwareVersion && a.hardwareRevision == b.hardwareRevision &&
           a.rs232Id == b.rs232Id && std::memcmp(a.params.bytes, b.params.bytes, sizeof a.params.bytes) == 0;
}

// Written, read back, written again: the same snapshot and the same text.
void checkRoundTrip(const ParameterSnapshot& snapshot)
{
    const QByteArray text = SnapshotFile::serialise(snapshot);
    const SnapshotParse back = SnapshotFile::parse(text);
    if (!back.snapshot) {
        std::fprintf(stderr, "%s\n", qPrintable(back.errorText));
        fuzzinput::fail("a written snapshot is refused");
    }
    check(same(*back.snapshot, snapshot), "a written snapshot reads back different");
    check(SnapshotFile::serialise(*back.snapshot) == text, "a snapshot's text changes when written again");
}

void checkFile(const QByteArray& bytes)
{
    const SnapshotParse parsed = SnapshotFile::parse(bytes);
    check(parsed.snapshot.has_value() == parsed.errorText.isEmpty(), "a verdict without or with a reason");

    // The window reads a file: the same verdict.
    const QString path = scratch->filePath(QStringLiteral("input.json"));
    {
        QFile file(path);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size(),
              "scratch file not written");
    }
    const SnapshotParse read = SnapshotFile::read(path);
    check(read.snapshot.has_value() == parsed.snapshot.has_value(), "reading the file differs from parsing it");
    check(!read.snapshot || same(*read.snapshot, *parsed.snapshot), "reading the file gives another snapshot");
    check(read.snapshot || read.errorText.endsWith(parsed.errorText), "reading the file gives another reason");

    if (!parsed.snapshot)
        return;
    const ParameterSnapshot& s = *parsed.snapshot;
    check(s.params.kind() == SnapshotFile::IMAGE_KIND, "accepted an image of another kind");
    check(s.taken.isValid() && s.taken.timeSpec() != Qt::LocalTime, "accepted a time without an offset");
    check(!s.hardwareRevision || (*s.hardwareRevision >= 0 && *s.hardwareRevision <= 255), "revision range");
    check(restoreIdentifiers(s.params, s.params).isEmpty(), "an image differs from itself");
    checkRoundTrip(s);
}

// A snapshot the window could take, its fields from the bytes.
void checkFields(const uint8_t* data, size_t size)
{
    uint8_t raw[sizeof(param_t) + 8 + 2] = {};
    const size_t head = std::min(size, sizeof raw);
    std::memcpy(raw, data, head);

    ParameterSnapshot s;
    std::memcpy(s.params.bytes, raw, sizeof s.params.bytes);
    s.params.bytes[0] = SnapshotFile::IMAGE_KIND;

    // Any second of the years 1970 to 9999, any whole-minute offset of a real zone.
    const uint64_t when = uint64_t(readLe32(raw + 20)) | (uint64_t(readLe32(raw + 24)) << 32);
    const qint64 seconds = qint64(when % 253402300800ULL);
    const int offsetMinutes = int(readLe16(raw + 28) % (26 * 60 + 1)) - 12 * 60;
    s.taken = QDateTime::fromSecsSinceEpoch(seconds, Qt::OffsetFromUTC, offsetMinutes * 60);
    if (s.taken.date().year() > 9999 || s.taken.date().year() < 1970)
        return;  // the offset moved it past the years a file can name
    if (raw[0] & 1)
        s.hardwareRevision = raw[1];

    // The texts: the rest, split at the first NUL.
    const QByteArray rest(reinterpret_cast<const char*>(data + head), int(size - head));
    const int cut = rest.indexOf('\0');
    s.firmwareVersion = QString::fromUtf8(cut < 0 ? rest : rest.left(cut));
    s.rs232Id = cut < 0 ? QString() : QString::fromUtf8(rest.mid(cut + 1));
    checkRoundTrip(s);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(fuzzinput::silentHandler);
    scratch = new QTemporaryDir();
    check(scratch->isValid(), "no scratch folder");
    std::atexit([] { delete scratch; });  // libFuzzer ends by exit()
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    checkFile(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    checkFields(data, size);
    return 0;
}
