// Writes the decoder fuzzers' seeds from real records: the simulated unit's
// status, version and parameter replies over its states, the settings file
// the store writes and the hand edits people make to it, and the snapshot
// files the window writes. Run it after a record or file format changes:
//   build-fuzz/bin/fuzz_makeseeds fuzz/corpus

#include "console/snapshotfile.h"
#include "console/versiontext.h"
#include "settings/settingsmanager.h"
#include "sim/simcontroller.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cstdio>
#include <cstdlib>

namespace {

// The corpus folder named on the command line. main sets it before any generator runs, and put
// resolves every target folder against it.
QDir root;

// Writes one seed as root/target/name and creates the target folder first. If the file cannot be
// opened, or not every byte is written, the program stops at once with status 1 rather than go on
// with a seed missing.
void put(const QString& target, const QString& name, const QByteArray& bytes)
{
    QDir dir(root.filePath(target));
    // mkpath of "." creates the folder and any missing parents, and succeeds if it already exists.
    // With Truncate, a rerun overwrites each seed in place.
    dir.mkpath(QStringLiteral("."));
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

// A reply as the fuzzers read it: the frame's length byte, then its payload.
QByteArray reply(const uint8_t* payload, int size, int length = -1)
{
    // The leading byte is the frame length. By default it is the header size plus the payload
    // size, so the length covers the payload exactly. A non-negative length replaces it, which
    // lets a seed claim fewer bytes than follow, as the cut_short seeds do. Only the low byte of
    // the value is kept.
    QByteArray bytes(1, char(length < 0 ? FRAME_HEADER_SIZE + size : length));
    bytes.append(reinterpret_cast<const char*>(payload), size);
    return bytes;
}

QByteArray statusReply(const SimController& sim, int64_t ms, int length = -1)
{
    // The simulated unit's status record at ms milliseconds, framed as a reply.
    const auto record = sim.statusRecord(ms);
    return reply(record.data(), int(record.size()), length);
}

void statusSeeds()
{
    SimUnit unit;
    // master serves only the first three seeds, which are written before unit is changed below.
    SimController master(SimFaults(), unit);
    // Click byte, then the reply; a run of records through a calibration.
    QByteArray run;
    for (int i = 0; i < 6; ++i)
        run += char(i == 0 ? 1 : (i == 2 || i == 4) ? 2 : 0) + statusReply(master, 2500 * i);
    put("statusrecord", "master_calibration_run", run);
    put("statusrecord", "master_one", char(0) + statusReply(master, 1234));
    // Claims 50 payload bytes although the whole record follows, so any byte the decoder takes
    // past the 50th shows up.
    put("statusrecord", "cut_short_50", char(0) + statusReply(master, 4000, FRAME_HEADER_SIZE + 50));

    unit.source = 0;
    unit.externalControl = true;
    // The explicit 24 keeps the two trailing NULs, which a constructor from a plain literal would
    // drop at the first NUL. The text also holds a backslash and bytes outside printable ASCII,
    // for the identifier's escaping.
    unit.rs232Id = std::string("QVL\\EXT\x01\x7f lens 0042\0\0", 24);
    put("statusrecord", "slave_external_odd_id", char(0) + statusReply(SimController(SimFaults(), unit), 7000));

    // Back to defaults, so this seed carries none of the slave settings above.
    unit = SimUnit();
    unit.rs232Id = std::string(45, 'X');
    unit.knobEndStops = true;
    unit.hardwareRevision = 9;
    put("statusrecord", "long_id_knob_end_stops", char(1) + statusReply(SimController(SimFaults(), unit), 9000));
}

void versionSeeds()
{
    // Four records of eight fields each. The last one puts fields at or near the int32 limits. The
    // minimum is spelled -2147483647 - 1 because 2147483648 alone does not fit in an int.
    const std::array<int32_t, 8> versions[] = {
        {{0, 1, 2, 345, 0, 2, 0, 0}},     // "001:02 00345B"
        {{2, 1, 2, 345, 7, 16, 39, 0}},   // with a unit and a build
        {{0, 1, 2, 345, 0, 2, 0, 3}},     // a prototype
        {{-1, -100, 99999, -2147483647 - 1, 2147483647, -64, -5, 1}},
    };
    int n = 0;
    for (const auto& v : versions) {
        uint8_t payload[VERSION_RECORD_BYTES];
        for (int i = 0; i < VERSION_FIELD_COUNT; ++i)
            writeLe32(payload + 4 * i, uint32_t(v[size_t(i)]));
        put("versiontext", QStringLiteral("version_%1").arg(++n), reply(payload, sizeof payload));
    }
    uint8_t payload[VERSION_RECORD_BYTES] = {};
    writeLe32(payload + 12, 345);
    // The length counts 14 payload bytes: fields 0 to 2 whole and the first two bytes of field 3.
    // Field 3 holds 345, which is 0x0159, so it sits entirely in those two counted bytes.
    put("versiontext", "cut_short_14", reply(payload, sizeof payload, FRAME_HEADER_SIZE + 14));
}

param_t image(int motorType, int running, int encoder, int manufacturer, int axes = 0, int lens = 0)
{
    // Starts from the simulator's image, so every byte other than the six set here keeps its
    // default.
    param_t p = SimController::defaultParams();
    p.bytes[PB_MOTOR_TYPE] = uint8_t(motorType);
    p.bytes[PB_RUNNING_MOTOR] = uint8_t(running);
    p.bytes[PB_ENCODER] = uint8_t(encoder);
    p.bytes[PB_MOTOR_MANUF] = uint8_t(manufacturer);
    p.bytes[PB_EXT_AXES] = uint8_t(axes);
    p.bytes[PB_EXT_LENS] = uint8_t(lens);
    return p;
}

void paramSeeds()
{
    const param_t sim = SimController::defaultParams();
    const param_t others[] = {
        image(0, 0, 0, 0),          // Faulhaber 2342, 512: three kits
        image(1, 1, 1, 1),          // Faulhaber 1727, 256
        image(2, 2, 3, 2),          // analog
        image(3, 3, 0, 3, 5, 1),    // Faulhaber 1741, 512, focus and zoom, Canon
        image(4, 4, 0, 4),          // Maxon DCX22S, 512
        image(5, 5, 2, 0, 7),       // RS232 compatible with byte 16 = 0
        image(9, 200, 17, 6, 255, 9),
    };
    int n = 0;
    for (const param_t& p : others) {
        // The reply, then the image the unit held before.
        put("paramimage", QStringLiteral("image_%1").arg(++n),
            reply(p.bytes, sizeof p.bytes) + QByteArray(reinterpret_cast<const char*>(sim.bytes), sizeof sim.bytes));
    }
    put("paramimage", "simulator", reply(sim.bytes, sizeof sim.bytes));
    put("paramimage", "cut_short_9", reply(sim.bytes, sizeof sim.bytes, FRAME_HEADER_SIZE + 9));
    // A write acknowledgement rather than an image: seven payload bytes that begin with the
    // acknowledgement kind.
    const uint8_t ack[7] = {SimController::KIND_WRITE_ACK, 54, PARAM_WRITE, 0, 0, 0, 0};
    put("paramimage", "write_ack", reply(ack, sizeof ack));
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void settingsSeeds()
{
    // The file the store writes on a first start, and after an operator's choices.
    QTemporaryDir dir;
    // Points the user and system settings folders into the temporary folder, so the store reads
    // and writes nothing outside it.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dir.filePath("none")));
    {
        SettingsManager store;
        put("settings", "first_start", readAll(SettingsManager::SettingsFilePath()));
        store.SetValue("VCom", "Connection", "/dev/serial/by-id/usb-Quorvel_Lens_Motor_Controller_0001-if00");
        store.SetValue("General", "language", "Swedish");
        store.SetValue("Font", "Size", "Large");
        store.SetValue("StartWindow", "Offline", "1");
        // Read after the SetValue calls, so this seed holds whatever they left in the file.
        put("settings", "operator_choices", readAll(SettingsManager::SettingsFilePath()));
    }
    // Hand edits.
    put("settings", "older_version_lower_case",
        "[general]\nVersion=1.0.4\nLANGUAGE=Swedish\n\n[vcom]\nbaudrate=9600 baud\nParity=Odd\n"
        "Connection=/dev/ttyS0\n");
    // A section header without its closing bracket.
    put("settings", "missing_bracket", "[VCom\nConnection=/dev/ttyACM0\n");
    put("settings", "comments_lists_escapes",
        "; written by hand\n[General]\nversion=\"1.0.5RC5\"\nPortType=LibUsb\nRemainConnected=0\n"
        "UserLangFile=texts, extra.txt\n[Font]\nSize=Small\n[VCom]\nConnection=\"/dev/tty\\x41CM0\"\n"
        "Stopbits=1.5\n[Passwords]\nPassword1=\\0\n%U00e5=\\xe5\n");
    put("settings", "crlf_and_empty_values", "[General]\r\nversion=\r\nlanguage=\r\n[VCom]\r\nBaudrate=\r\n");
    put("settings", "line_without_value", "[VCom]\nConnection=/dev/ttyACM0\nBaudrate\n");
    put("settings", "section_without_name", "[]\nSize/=Large\n[VCom]\nConnection=/dev/ttyACM0\n");
    put("settings", "list_with_at_sign", "[General]\nUserLangFile=texts, @extra.txt, \"@String(a\\0b)\"\n");
    // A key that ends in a slash, followed by the same key written plainly.
    put("settings", "key_without_name", "[VCom]\nConnection=/dev/ttyACM0\nParity/=Odd\nParity=Even\n");
}

void snapshotSeeds()
{
    ParameterSnapshot s;
    // An explicit offset of 3600 seconds, so the written time carries it rather than relying on
    // local time.
    s.taken = QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53), Qt::OffsetFromUTC, 3600);
    int32_t version[VERSION_FIELD_COUNT] = {0, 1, 2, 345, 0, 2, 0, 0};
    s.firmwareVersion = firmwareVersionText(version);
    s.hardwareRevision = 10;
    s.rs232Id = QStringLiteral("QVL-SIM 0001");
    s.params = SimController::defaultParams();
    const QByteArray simulator = SnapshotFile::serialise(s);
    put("snapshotfile", "simulator", simulator);
    // The same file with a fraction of a second in the time.
    put("snapshotfile", "hand_edited_fraction_of_second",
        QByteArray(simulator).replace("09:26:53+01:00", "09:26:53.5+01:00"));

    // -9000 seconds is minus two and a half hours, an offset that is not a whole number of hours.
    s.taken = QDateTime(QDate(2026, 12, 13), QTime(1, 2, 3), Qt::OffsetFromUTC, -9000);
    s.hardwareRevision.reset();
    s.firmwareVersion.clear();
    s.rs232Id = QStringLiteral("QVL\\x5CEXT\\x01");
    s.params = image(5, 5, 2, 0, 7, 1);
    // image() starts from the simulator's defaults, so the kind byte is set to the one kind the
    // snapshot fuzzer accepts.
    s.params.bytes[PB_KIND] = SnapshotFile::IMAGE_KIND;
    const QByteArray rs232 = SnapshotFile::serialise(s);
    put("snapshotfile", "rs232_no_revision", rs232);
    // Only the first half of the text, a file that stops partway through.
    put("snapshotfile", "cut_off", rs232.left(rs232.size() / 2));

    s.params = image(9, 200, 17, 6, 255, 9);
    // A negative run speed, together with codes set by image() to values outside the named ones.
    s.params.setRunSpeed(-1);
    s.taken = QDateTime(QDate(2026, 6, 1), QTime(0, 0), Qt::UTC);
    put("snapshotfile", "unknown_codes_utc", SnapshotFile::serialise(s));
}

} // namespace

int main(int argc, char** argv)
{
    // Exactly one argument is accepted. Otherwise the program prints its usage and exits with
    // status 2, which is kept distinct from the write failure's 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    root = QDir(QString::fromLocal8Bit(argv[1]));
    statusSeeds();
    versionSeeds();
    paramSeeds();
    settingsSeeds();
    snapshotSeeds();
    return 0;
}
