// Parameter snapshot files: round trip through real files, the texts they
// carry, every way a broken file is refused, file naming, and the restore
// decisions taken from two images.

#include "console/catalogues.h"
#include "console/parametertable.h"
#include "console/snapshotfile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

using Changes = QList<QPair<int, uint32_t>>;  // identifier, value

// Copies the image and applies the changes in list order, so a later change to the same identifier
// wins and the caller's image is left as it was. Each identifier is dereferenced from the table
// unchecked, so it must name a known parameter.
param_t withChanges(param_t p, const Changes& changes)
{
    for (const auto& change : changes)
        setParameterValue(p, *parameterByIdentifier(change.first), change.second);
    return p;
}

// A customer's unit: 32-bit values past int range and a manufacturer code no catalogue names.
param_t customerImage()
{
    // Starts from all zeros, so any byte not set below reads 0. The kind byte is set first,
    // because write refuses images of other kinds.
    param_t p = {};
    p.bytes[PB_KIND] = SnapshotFile::IMAGE_KIND;
    // 49 at 0xFFFFFFF0 needs the full unsigned 32 bits. Manufacturer 9 is the code that later rows
    // expect to be shown as "unknown code".
    return withChanges(p, {{46, 12}, {47, 200}, {48, 55}, {49, 0xFFFFFFF0u}, {50, 12000}, {51, MOTOR_MAXON_DCX22S},
                           {52, MOTOR_MAXON_DCX22S}, {53, ENCODER_256}, {54, 1}, {55, 9}, {79, 5}, {81, 1}, {84, 1}});
}

// What a firmware download leaves behind.
param_t factoryImage()
{
    param_t p = {};
    p.bytes[PB_KIND] = SnapshotFile::IMAGE_KIND;
    // 79 keeps the customer's 5, so it is the one parameter besides 52 that restoreDecisions does
    // not list for this image.
    return withChanges(p, {{46, 30}, {47, 60}, {48, 50}, {49, 3000}, {50, 5000}, {51, MOTOR_FAULHABER_2342},
                           {52, MOTOR_FAULHABER_2342}, {53, ENCODER_512}, {54, 0}, {55, MOTOR_FAULHABER_2342},
                           {79, 5}, {81, 0}, {84, 0}});
}

ParameterSnapshot customerSnapshot()
{
    // The offset of 3600 s makes the file time end in +01:00. The non-ASCII identifier checks that
    // text survives UTF-8 encoding.
    ParameterSnapshot s;
    s.taken = QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53), Qt::OffsetFromUTC, 3600);
    s.firmwareVersion = QStringLiteral("FW 2.4.1 (build 77)");
    s.hardwareRevision = 11;
    s.rs232Id = QStringLiteral("Kamera Å-Süd 北");
    s.params = customerImage();
    return s;
}

QJsonObject customerJson()
{
    // Goes through serialise and a JSON parse, so edits start from exactly what a written file
    // holds.
    return QJsonDocument::fromJson(SnapshotFile::serialise(customerSnapshot())).object();
}

QByteArray toBytes(const QJsonObject& root)
{
    return QJsonDocument(root).toJson();
}

// The file with one change made to its JSON, as a hand edit would.
QByteArray edited(const std::function<void(QJsonObject&)>& edit)
{
    // Each call builds a fresh root, so edits made for one data row never reach another.
    QJsonObject root = customerJson();
    edit(root);
    return toBytes(root);
}

QByteArray editedParameter(int identifier, const std::function<void(QJsonObject&)>& edit)
{
    // JSON containers are values here, so both the edited entry and the list must be assigned back
    // or the edit is lost. Every entry with the identifier is edited, and none is touched if it is
    // absent.
    return edited([&](QJsonObject& root) {
        QJsonArray list = root.value("parameters").toArray();
        for (int i = 0; i < list.size(); ++i) {
            QJsonObject p = list[i].toObject();
            if (p.value("identifier").toInt() == identifier) {
                edit(p);
                list[i] = p;
            }
        }
        root["parameters"] = list;
    });
}

QJsonObject parameterIn(const QJsonObject& root, int identifier)
{
    // Returns the first match. A missing entry gives an empty object, so the caller's comparisons
    // fail instead of crashing.
    for (const QJsonValue& v : root.value("parameters").toArray()) {
        if (v.toObject().value("identifier").toInt() == identifier)
            return v.toObject();
    }
    return {};
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // An unreadable file gives an empty array, which never equals the non-empty contents the tests
    // expect.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool sameImage(const param_t& a, const param_t& b)
{
    // Compares every byte, the kind byte included.
    return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
}

}  // namespace

// Lets the status enum serve as a QTest column type and be fetched with QFETCH.
Q_DECLARE_METATYPE(SnapshotWrite::Status)

class TestSnapshotFile : public QObject {
    Q_OBJECT

private slots:
    void tableCoversTheImageOnce()
    {
        // Every byte after the kind belongs to exactly one parameter, or a value would be lost or doubled.
        int owners[sizeof(param_t::bytes)] = {};
        QSet<QString> keys;
        for (const ParameterInfo& info : parameterTable()) {
            for (int i = 0; i < info.width; ++i)
                ++owners[info.byte + i];
            keys.insert(QLatin1String(info.key));
            // Lookup by key must return the table's own entry, not an equal copy.
            QCOMPARE(parameterByKey(QLatin1String(info.key)), &info);
        }
        // Together with the loop from byte 1, this passes only when the kind is byte 0 and no
        // parameter claims it.
        QCOMPARE(owners[PB_KIND], 0);
        for (int b = 1; b < int(sizeof owners / sizeof owners[0]); ++b)
            QVERIFY2(owners[b] == 1, qPrintable(QStringLiteral("byte %1").arg(b)));
        // Equal sizes mean no two parameters share a key.
        QCOMPARE(keys.size(), parameterTable().size());
        QCOMPARE(parameterTable().size(), PARAM_SLOT_COUNT);
    }

    void roundTripThroughAFile_data()
    {
        QTest::addColumn<QDateTime>("taken");
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<int>("revision");  // -1: never reported
        QTest::addColumn<QString>("rs232Id");
        QTest::addColumn<Changes>("changes");

        auto row = [](const char* name, const QDateTime& taken, const QString& firmware, int revision,
                      const QString& rs232Id, const Changes& changes) {
            QTest::newRow(name) << taken << firmware << revision << rs232Id << changes;
        };
        const QDate day(2026, 12, 12);
        // 23:59:59 at +01:00 is 22:59:59 UTC on the same day, so only a kept offset reproduces the
        // written clock time.
        row("customer unit, east of UTC", QDateTime(day, QTime(23, 59, 59), Qt::OffsetFromUTC, 3600),
            "FW 2.4.1", 11, QString::fromUtf8("Kamera Å-Süd 北"), {});
        // A -03:30 offset checks that offsets in minutes, not just whole hours, survive. Empty
        // texts and revision 0 are still valid values.
        row("west of UTC with half hours", QDateTime(day, QTime(0, 0, 1), Qt::OffsetFromUTC, -(3 * 3600 + 1800)),
            "", 0, "", {});
        // Revision -1 leaves hardwareRevision unassigned, so reading back must give the same unset
        // state.
        row("UTC, nothing known of the unit", QDateTime(day, QTime(12, 0), Qt::UTC), "", -1, "", {});
        // 0x80000000 sets the top bit, which reads as negative in a signed 32-bit int. The
        // identifier holds a backslash and double quotes that JSON must escape.
        row("largest values", QDateTime(day, QTime(1, 2, 3), Qt::OffsetFromUTC, 0), "1.0", 255,
            "A\\x01B \"quoted\"",
            {{46, 255}, {49, 0xFFFFFFFFu}, {50, 0x80000000u}, {51, 255}, {53, 200}, {84, 7}, {79, 0xFF}});
        row("zero values", QDateTime(day, QTime(1, 2, 3), Qt::OffsetFromUTC, 7200), "x", 9, "id",
            {{46, 0}, {49, 0}, {50, 0}, {51, 0}, {52, 0}, {55, 0}, {84, 0}});
    }
    void roundTripThroughAFile()
    {
        QFETCH(QDateTime, taken);
        QFETCH(QString, firmware);
        QFETCH(int, revision);
        QFETCH(QString, rs232Id);
        QFETCH(Changes, changes);

        ParameterSnapshot s;
        s.taken = taken;
        s.firmwareVersion = firmware;
        // Assigned only for real revisions; the comparison below uses s.hardwareRevision, so an
        // unset value must come back unset too.
        if (revision >= 0)
            s.hardwareRevision = revision;
        s.rs232Id = rs232Id;
        s.params = withChanges(customerImage(), changes);

        // The temporary folder and the written file are removed when dir goes out of scope.
        QTemporaryDir dir;
        const SnapshotWrite written = SnapshotFile::write(s, dir.path());
        QCOMPARE(written.status, SnapshotWrite::Status::Written);
        // write picks the file name; read is given that name inside the same folder.
        const SnapshotParse back = SnapshotFile::read(dir.filePath(written.fileName));
        QVERIFY2(back.snapshot, qPrintable(back.errorText));
        QCOMPARE(back.snapshot->taken, taken);
        // QDateTime equality compares instants only, so the offset is checked on its own.
        QCOMPARE(back.snapshot->taken.offsetFromUtc(), taken.offsetFromUtc());
        QCOMPARE(back.snapshot->firmwareVersion, firmware);
        QCOMPARE(back.snapshot->hardwareRevision, s.hardwareRevision);
        QCOMPARE(back.snapshot->rs232Id, rs232Id);
        QVERIFY(sameImage(back.snapshot->params, s.params));
    }

    // A hand-edited time may carry a fraction; the snapshot holds whole
    // seconds, so what is read writes and reads back the same.
    void fractionOfASecondIsDropped_data()
    {
        QTest::addColumn<QString>("taken");
        QTest::newRow("half") << "2026-03-14T09:26:53.5+01:00";
        QTest::newRow("last millisecond") << "2026-03-14T09:26:53.999+01:00";
    }
    void fractionOfASecondIsDropped()
    {
        QFETCH(QString, taken);
        // Only "taken" is edited; everything else is the customer file.
        const SnapshotParse parsed = SnapshotFile::parse(edited([&](QJsonObject& root) { root["taken"] = taken; }));
        QVERIFY2(parsed.snapshot, qPrintable(parsed.errorText));
        // Both 53.5 and 53.999 give 09:26:53, so the fraction is cut off, not rounded up to 54.
        QCOMPARE(parsed.snapshot->taken, customerSnapshot().taken);
        // Serialising the parsed snapshot and parsing again must keep the same whole-second time.
        const SnapshotParse again = SnapshotFile::parse(SnapshotFile::serialise(*parsed.snapshot));
        QVERIFY2(again.snapshot, qPrintable(again.errorText));
        QCOMPARE(again.snapshot->taken, parsed.snapshot->taken);
    }

    void fileNamesEachParameter_data()
    {
        QTest::addColumn<int>("identifier");
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QJsonValue>("text");  // undefined: no text for a plain number

        auto row = [](int identifier, const char* key, qint64 value, const char* unit, const QJsonValue& text) {
            QTest::addRow("%d %s", identifier, key) << identifier << QString(key) << value << QString(unit) << text;
        };
        // Undefined means the entry has no "text" key. Null means the key is there with a null
        // value, as for manufacturer code 9, which no catalogue names.
        const QJsonValue none(QJsonValue::Undefined);
        const QJsonValue unknownCode(QJsonValue::Null);
        // The texts come from the catalogues, never from a copy here.
        row(46, "sleep-delay", 12, "sec", none);
        row(47, "shutdown-delay", 200, "min", none);
        row(48, "init-current-limit", 55, "%", none);
        row(49, "max-run-speed", 0xFFFFFFF0ll, "rpm", none);
        row(50, "run-acceleration", 12000, "rpm/s", none);
        // The motor-type and running-motor rows expect the same catalogue text for the same code.
        row(51, "motor-type", MOTOR_MAXON_DCX22S, "", motorText(MOTOR_MAXON_DCX22S));
        row(52, "running-motor", MOTOR_MAXON_DCX22S, "", motorText(MOTOR_MAXON_DCX22S));
        row(53, "encoder", ENCODER_256, "", encoderText(ENCODER_256));
        row(54, "direction", 1, "", none);
        row(55, "motor-manufacturer", 9, "", unknownCode);
        row(79, "lens-axes", 5, "", QJsonValue("focus, zoom"));
        row(81, "buzzer", 1, "", QJsonValue("on"));
        // Value 1 selects the second external-lens text.
        row(84, "external-lens", 1, "", externalLensTexts().at(1));
    }
    void fileNamesEachParameter()
    {
        QFETCH(int, identifier);
        QFETCH(QString, key);
        QFETCH(qint64, value);
        QFETCH(QString, unit);
        QFETCH(QJsonValue, text);

        // Each row rebuilds the whole file and checks one entry, plus the file-level fields below.
        const QJsonObject root = customerJson();
        const QJsonObject p = parameterIn(root, identifier);
        QCOMPARE(p.value("key").toString(), key);
        QCOMPARE(p.value("name").toString(), QLatin1String(parameterByIdentifier(identifier)->name));
        // JSON numbers are doubles; converting to qint64 keeps 0xFFFFFFF0, which is past int
        // range.
        QCOMPARE(qint64(p.value("value").toDouble()), value);
        QCOMPARE(p.value("unit").toString(), unit);
        QCOMPARE(p.contains("text"), !text.isUndefined());
        // A missing key reads as Undefined, so this also holds for rows without text.
        QCOMPARE(p.value("text"), text);

        QCOMPARE(root.value("format").toString(), QString("quorvel-parameter-snapshot"));
        QCOMPARE(root.value("formatVersion").toInt(), 1);
        QCOMPARE(root.value("taken").toString(), QString("2026-03-14T09:26:53+01:00"));
        // Byte 0 is the kind, and the values follow in table order, with 32-bit values least
        // significant byte first: 12000 is 0x2EE0, stored as e0 2e 00 00.
        QCOMPARE(root.value("rawImage").toString(),
                 QString("02 0c c8 37 f0 ff ff ff e0 2e 00 00 04 04 01 01 09 05 01 01"));
        // Exactly one entry for each table parameter.
        QCOMPARE(root.value("parameters").toArray().size(), parameterTable().size());
    }

    void brokenFileIsRefused_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("error");  // empty: the file is accepted

        auto row = [](const char* name, const QByteArray& file, const QString& error) {
            QTest::newRow(name) << file << error;
        };
        const QByteArray whole = SnapshotFile::serialise(customerSnapshot());
        // These helpers return lambdas that capture field and value by copy, because the lambdas
        // run after the helper has returned.
        auto setParam = [](const char* field, const QJsonValue& v) {
            return [=](QJsonObject& p) { p[field] = v; };
        };
        auto set = [](const char* field, const QJsonValue& v) {
            return [=](QJsonObject& root) { root[field] = v; };
        };
        auto setDevice = [](const char* field, const QJsonValue& v) {
            return [=](QJsonObject& root) {
                QJsonObject d = root.value("device").toObject();
                d[field] = v;
                root["device"] = d;
            };
        };

        row("untouched", whole, "");
        // Name, text and unit may be edited or removed. The test then requires the image to equal
        // customerImage, so those fields do not feed it.
        row("names and texts are for people", editedParameter(51, [](QJsonObject& p) {
                p["name"] = "Motortyp";
                p["text"] = "Faulhaber 9999";
                p.remove("unit");
            }), "");
        row("empty", "", "The file is empty.");
        // Whitespace alone counts as empty, not as broken JSON.
        row("blank", " \n ", "The file is empty.");
        row("an old text backup", "Quorvel-GUI parameter backup\n46  Sleep Delay   12 sec\n", "The file is not JSON");
        // A cut-off file gets its own message, not the one for non-JSON text.
        row("half a file", whole.left(whole.size() / 2), "The file ends early");
        row("last brace missing", whole.left(whole.lastIndexOf('}')), "The file ends early");
        // Valid JSON whose top level is not an object is refused the same way as a wrong format
        // name.
        row("JSON array", "[1, 2]", "not a parameter snapshot");
        row("other format", edited(set("format", "quorvel-settings")), "not a parameter snapshot");
        row("no format", edited([](QJsonObject& r) { r.remove("format"); }), "not a parameter snapshot");
        row("newer version", edited(set("formatVersion", 2)),
            "format version 2; this program reads up to version 1");
        // A version of 0 and a version written as a string are both invalid, not merely too new.
        row("version zero", edited(set("formatVersion", 0)), "no valid format version");
        row("version as text", edited(set("formatVersion", "1")), "no valid format version");
        // A time with no offset is refused, because the offset is part of the stored time.
        row("time without offset", edited(set("taken", "2026-03-14T09:26:53")), "not an ISO 8601 time with an offset");
        row("time not a time", edited(set("taken", "yesterday")), "not an ISO 8601 time with an offset");
        row("no device", edited([](QJsonObject& r) { r.remove("device"); }), "device section");
        // 256 is one past the largest byte value.
        row("revision past a byte", edited(setDevice("hardwareRevision", 256)), "device section");
        row("RS232 identifier as a number", edited(setDevice("rs232Id", 7)), "device section");
        row("missing parameter", edited([](QJsonObject& r) {
                QJsonArray list = r.value("parameters").toArray();
                // Index 10 holds parameter 79, the eleventh entry after 46 to 55.
                list.removeAt(10);
                r["parameters"] = list;
            }), "Parameter 79 (lens-axes) is missing.");
        row("duplicate parameter", edited([](QJsonObject& r) {
                QJsonArray list = r.value("parameters").toArray();
                // A copy of the first entry, 46, is appended at the end.
                list.append(list.at(0));
                r["parameters"] = list;
            }), "Parameter 46 (sleep-delay) is listed twice.");
        // Changing 84 to 99 leaves 84 absent too, but the row expects the message about 99.
        row("unknown parameter", editedParameter(84, setParam("identifier", 99)), "Parameter 99 is unknown");
        row("entry without identifier", editedParameter(46, [](QJsonObject& p) { p.remove("identifier"); }),
            "has no identifier");
        row("no parameter list", edited([](QJsonObject& r) { r.remove("parameters"); }), "no parameter list");
        row("key of another parameter", editedParameter(47, setParam("key", "sleep-delay")),
            "Parameter 47 is listed with key \"sleep-delay\"; it is \"shutdown-delay\".");
        row("byte value past 255", editedParameter(46, setParam("value", 256)),
            "Parameter 46 (sleep-delay) value 256 is out of range 0 to 255.");
        // 4294967296 is 2^32, one past the largest unsigned 32-bit value.
        row("32-bit value past range", editedParameter(49, setParam("value", 4294967296.0)),
            "value 4294967296 is out of range 0 to 4294967295.");
        row("negative value", editedParameter(50, setParam("value", -1)), "is out of range 0 to 4294967295.");
        row("fraction", editedParameter(48, setParam("value", 55.5)), "has no whole-number value");
        row("value as text", editedParameter(48, setParam("value", "55")), "has no whole-number value");
        row("value missing", editedParameter(48, [](QJsonObject& p) { p.remove("value"); }),
            "has no whole-number value");
        // The listed value is checked against the raw image, so editing only the list is caught.
        row("listed value edited", editedParameter(46, setParam("value", 13)),
            "Parameter 46 (sleep-delay) is listed as 13 but the raw image holds 12.");
        // Only the last byte changes, and it belongs to parameter 84, so the error names 84.
        row("raw image edited", edited(set("rawImage", "02 0c c8 37 f0 ff ff ff e0 2e 00 00 04 04 01 01 09 05 01 00")),
            "Parameter 84 (external-lens) is listed as 1 but the raw image holds 0.");
        row("raw image short", edited(set("rawImage", "02 0c c8 37")), "not 20 bytes in hex");
        // Right length, but "0g" is not hex.
        row("raw image with a stray letter",
            edited(set("rawImage", "02 0c c8 37 f0 ff ff ff e0 2e 00 00 04 04 01 01 09 05 01 0g")),
            "not 20 bytes in hex");
        row("raw image missing", edited([](QJsonObject& r) { r.remove("rawImage"); }), "not 20 bytes in hex");
        // Byte 0 must be the image kind; 00 is reported by value.
        row("raw image not a parameter image",
            edited(set("rawImage", "00 0c c8 37 f0 ff ff ff e0 2e 00 00 04 04 01 01 09 05 01 01")),
            "not a parameter image (first byte 0, not 2)");
    }
    void brokenFileIsRefused()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, error);

        const SnapshotParse parsed = SnapshotFile::parse(file);
        // An empty expected error marks the rows that must parse, and their image must equal the
        // customer image.
        if (error.isEmpty()) {
            QVERIFY2(parsed.snapshot, qPrintable(parsed.errorText));
            QVERIFY(sameImage(parsed.snapshot->params, customerImage()));
            return;
        }
        QVERIFY(!parsed.snapshot);
        // Rows give only the distinctive part of the message, so a substring match is enough.
        QVERIFY2(parsed.errorText.contains(error), qPrintable(parsed.errorText));

        // From a file, the text names the file.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("edited.json"));
        QFile f(path);
        // Writes the exact bytes, including empty or cut-off ones.
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(file) == file.size());
        f.close();
        const SnapshotParse read = SnapshotFile::read(path);
        QVERIFY(!read.snapshot);
        // read adds the prefix "Snapshot <path>: " before the parse message.
        QVERIFY2(read.errorText.startsWith("Snapshot " + path + ": "), qPrintable(read.errorText));
        QVERIFY(read.errorText.contains(error));
    }

    void writeNeverReplacesAFile_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("timed");
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<SnapshotWrite::Status>("status");
        QTest::addColumn<QString>("fileName");

        auto row = [](const char* name, const QStringList& existing, int kind, bool folderExists,
                      SnapshotWrite::Status status, const QString& fileName, bool timed = true) {
            QTest::newRow(name) << existing << kind << timed << folderExists << status << fileName;
        };
        using S = SnapshotWrite::Status;
        // The name comes from the taken time 2026-03-14 09:26:53 as written, in the snapshot's own
        // offset.
        const QString base = "param_snapshot_20260314_092653";
        row("first of its second", {}, 2, true, S::Written, base + ".json");
        row("second of its second", {base + ".json"}, 2, true, S::Written, base + "_2.json");
        row("third of its second", {base + ".json", base + "_2.json"}, 2, true, S::Written, base + "_3.json");
        // The lowest free suffix is used, so _2 is taken before _4.
        row("a gap is filled", {base + ".json", base + "_3.json"}, 2, true, S::Written, base + "_2.json");
        row("other seconds do not count", {"param_snapshot_20260314_092652.json"}, 2, true, S::Written,
            base + ".json");
        row("nothing reported yet", {}, 0, true, S::NoImage, "");
        // Kinds 0 and 4 are not the image kind, so no file is written.
        row("a write acknowledgement is no image", {}, 4, true, S::NoImage, "");
        row("folder missing", {}, 2, false, S::WriteFailed, "");
        // An invalid taken time gives WriteFailed, not NoImage.
        row("no time taken", {}, 2, true, S::WriteFailed, "", false);
    }
    void writeNeverReplacesAFile()
    {
        QFETCH(QStringList, existing);
        QFETCH(int, kind);
        QFETCH(bool, timed);
        QFETCH(bool, folderExists);
        QFETCH(SnapshotWrite::Status, status);
        QFETCH(QString, fileName);

        QTemporaryDir dir;
        for (const QString& name : existing) {
            QFile f(dir.filePath(name));
            // Each existing file holds its own name, so any overwrite can be detected afterwards.
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(name.toUtf8()) > 0);
        }
        ParameterSnapshot s = customerSnapshot();
        s.params.bytes[PB_KIND] = uint8_t(kind);
        if (!timed)
            s.taken = QDateTime();
        const QString folder = folderExists ? dir.path() : dir.filePath("no such folder");

        const SnapshotWrite w = SnapshotFile::write(s, folder);
        QCOMPARE(w.status, status);
        QCOMPARE(w.fileName, fileName);
        // Every status must have a one-line log text, failures included.
        QVERIFY(!w.logText.isEmpty() && !w.logText.contains('\n'));
        if (!fileName.isEmpty())
            QCOMPARE(w.logText, "Parameter snapshot written to " + fileName);
        for (const QString& name : existing)
            QCOMPARE(readFile(dir.filePath(name)), name.toUtf8());
        const QStringList after = QDir(dir.path()).entryList(QDir::Files);
        // A successful write adds exactly one file; a refused one adds none.
        QCOMPARE(after.size(), existing.size() + (fileName.isEmpty() ? 0 : 1));
        // write must not create a missing folder.
        QVERIFY(!QFileInfo::exists(dir.filePath("no such folder")));
    }

    void restoreDecisions_data()
    {
        QTest::addColumn<param_t>("snapshot");
        QTest::addColumn<param_t>("current");
        QTest::addColumn<QList<int>>("identifiers");
        QTest::addColumn<QString>("firstDifference");  // "name: snapshot / current"

        auto row = [](const char* name, const param_t& snapshot, const param_t& current, const QList<int>& ids,
                      const QString& first) { QTest::newRow(name) << snapshot << current << ids << first; };
        const param_t customer = customerImage();
        row("same settings", customer, customer, {}, "");
        // Eleven identifiers in table order: every value differs except 79, and running motor 52
        // is never listed. The first listed difference is 46.
        row("after a firmware download", customer, factoryImage(), {46, 47, 48, 49, 50, 51, 53, 54, 55, 81, 84},
            "Sleep Delay: 12 sec / 30 sec");
        // A difference only in 52 gives no differences at all.
        row("running motor is the unit's to report", customer, withChanges(customer, {{52, MOTOR_ANALOG}}), {}, "");
        row("motor type and manufacturer both written", customer,
            withChanges(customer, {{51, MOTOR_FAULHABER_2342}, {52, MOTOR_FAULHABER_2342}, {55, MOTOR_FAULHABER_1741}}),
            {51, 55}, "Motor Type: 4 (Maxon DCX22S) / 0 (Faulhaber 2342)");
        row("only the manufacturer differs", customer, withChanges(customer, {{55, MOTOR_MAXON_DCX22S}}), {55},
            "Motor Manufacturer: 9 (unknown code) / 4 (Maxon DCX22S)");
        row("32-bit value differs in its top byte", withChanges(customer, {{49, 0x01000064}}),
            withChanges(customer, {{49, 100}}), {49}, "Max Run Speed: 16777316 rpm / 100 rpm");
        row("axes and lens", customer, withChanges(customer, {{79, 2}, {84, 0}}), {79, 84},
            "External Lens Axes: 5 (focus, zoom) / 2 (iris)");
        row("unit refused the encoder", customer, withChanges(customer, {{53, ENCODER_1024}}), {53},
            "Encoder: 1 (256) / 3 (1024)");
    }
    void restoreDecisions()
    {
        QFETCH(param_t, snapshot);
        QFETCH(param_t, current);
        QFETCH(QList<int>, identifiers);
        QFETCH(QString, firstDifference);

        // differences lists identifiers in the same order as identifiers in each row.
        const QList<ParameterDifference> diffs = differences(snapshot, current);
        QList<int> diffIds;
        for (const ParameterDifference& d : diffs) {
            diffIds << d.identifier;
            QCOMPARE(d.key, QLatin1String(parameterByIdentifier(d.identifier)->key));
        }
        QCOMPARE(diffIds, identifiers);
        // The identifiers chosen for a restore are exactly the listed differences, in the same
        // order.
        QCOMPARE(restoreIdentifiers(snapshot, current), identifiers);
        // Read back as the current image, the same parameters still differ.
        QCOMPARE(verifyRestore(snapshot, current), identifiers);
        if (!diffs.isEmpty())
            QCOMPARE(diffs[0].name + ": " + diffs[0].snapshotText + " / " + diffs[0].currentText, firstDifference);

        // Writing the chosen identifiers leaves nothing to verify.
        param_t restored = current;
        for (int id : restoreIdentifiers(snapshot, current)) {
            const ParameterInfo& info = *parameterByIdentifier(id);
            // Writes the snapshot's value into a copy of the current image, one parameter at a
            // time.
            setParameterValue(restored, info, parameterValue(snapshot, info));
        }
        // After the restore, 52 may still differ, as in the running-motor row, and verification
        // still reports nothing.
        QCOMPARE(verifyRestore(snapshot, restored), QList<int>());
    }
};

// The tests need no GUI, so a GUI-less application object is enough.
QTEST_GUILESS_MAIN(TestSnapshotFile)
#include "test_snapshotfile.moc"
