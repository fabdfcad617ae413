/*
 * Writes and reads parameter snapshots as JSON and compares parameter images. serialise builds the
 * document from parameterTable and the raw image. parse checks format, version, time, device
 * section and raw image, then checks each listed parameter against that image; the returned params
 * come from the hex image, not from the list. write picks an unused file name and commits through
 * QSaveFile, and read caps the file size before parsing. differences, restoreIdentifiers and
 * verifyRestore all compare writable table parameters between two images.
 */
#include "console/snapshotfile.h"

#include "console/parametertable.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>

#include <cctype>
#include <cmath>
#include <cstring>

namespace {

// Qt writes no offset for local time; a snapshot read elsewhere needs one.
QString isoWithOffset(const QDateTime& when)
{
    // offsetFromUtc is in seconds: -19800 gives 330 minutes, formatted as "-05:30".
    const int offset = when.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return when.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) +
           QStringLiteral("%1%2:%3")
               .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString imageHex(const param_t& params)
{
    // Each image byte becomes two hex digits separated by spaces; imageFromHex removes the spaces
    // again.
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(params.bytes), sizeof params.bytes).toHex(' '));
}

// QByteArray::fromHex skips what is not hex; a mistyped image must not pass as a shorter one.
std::optional<param_t> imageFromHex(const QString& text)
{
    QString digits = text;
    digits.remove(QLatin1Char(' '));
    // The length is counted before any character is checked, so text that is too short or too long
    // fails here whatever it holds.
    if (digits.size() != int(2 * sizeof(param_t::bytes)))
        return std::nullopt;
    for (const QChar c : digits) {
        // Anything above 0x7F is refused before isxdigit sees it, so only ASCII hex digits pass
        // and fromHex below has nothing to skip.
        if (c.unicode() > 0x7F || !std::isxdigit(c.toLatin1()))
            return std::nullopt;
    }
    const QByteArray raw = QByteArray::fromHex(digits.toLatin1());
    param_t params;
    // raw holds exactly as many bytes as params.bytes, because the digit count and every digit
    // were checked above.
    std::memcpy(params.bytes, raw.constData(), sizeof params.bytes);
    return params;
}

// Builds a result with no snapshot. read tests the empty snapshot, and parse tests the non-empty
// errorText.
SnapshotParse failure(const QString& text)
{
    SnapshotParse result;
    result.errorText = text;
    return result;
}

// Whole numbers only: 1.5 or "12" is a broken file, not a value to round.
std::optional<double> wholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // An integral double equals its floor, so 1.5 is refused. Negative whole numbers pass, so each
    // caller checks its own range.
    if (std::floor(d) != d)
        return std::nullopt;
    return d;
}

bool endsEarly(const QByteArray& bytes, const QJsonParseError& error)
{
    switch (error.error) {
    case QJsonParseError::UnterminatedObject:
    case QJsonParseError::UnterminatedArray:
    case QJsonParseError::UnterminatedString:
        return true;
    default:
        // Other errors count as a cut-off file when the error offset is at least the length of the
        // text without surrounding whitespace.
        return error.offset >= bytes.trimmed().size();
    }
}

// Each entry must name a known identifier exactly once, with the table's key and a whole-number
// value that is in range and equal to the image's value. Every table parameter must be listed.
// Success is an empty result: no snapshot and no error text.
SnapshotParse parseParameters(const QJsonArray& list, const param_t& image)
{
    QSet<int> seen;
    for (const QJsonValue& entry : list) {
        // toObject of a non-object gives an empty object, so id is missing and the isObject test
        // reports the same error.
        const QJsonObject p = entry.toObject();
        const std::optional<double> id = wholeNumber(p.value(QStringLiteral("identifier")));
        if (!entry.isObject() || !id)
            return failure(QStringLiteral("A parameter entry has no identifier."));
        const ParameterInfo* info =
            std::abs(*id) < 1e6 ? parameterByIdentifier(int(*id)) : nullptr;
        if (!info)
            return failure(QStringLiteral("Parameter %1 is unknown to this program.").arg(*id));
        if (seen.contains(info->identifier))
            return failure(QStringLiteral("Parameter %1 (%2) is listed twice.").arg(info->identifier).arg(info->key));
        // seen also drives the check after the loop that every table parameter was listed.
        seen.insert(info->identifier);

        const QString key = p.value(QStringLiteral("key")).toString();
        if (key != QLatin1String(info->key))
            return failure(QStringLiteral("Parameter %1 is listed with key \"%2\"; it is \"%3\".")
                               .arg(info->identifier)
                               .arg(key, QLatin1String(info->key)));
        const QJsonValue rawValue = p.value(QStringLiteral("value"));
        const std::optional<double> value = wholeNumber(rawValue);
        if (!value)
            return failure(QStringLiteral("Parameter %1 (%2) has no whole-number value.")
                               .arg(info->identifier)
                               .arg(info->key));
        // The range check comes before the uint32_t conversion below, so a negative value never
        // reaches it.
        if (*value < 0 || *value > info->maxValue())
            return failure(QStringLiteral("Parameter %1 (%2) value %3 is out of range 0 to %4.")
                               .arg(info->identifier)
                               .arg(info->key)
                               .arg(*value, 0, 'f', 0)
                               .arg(info->maxValue()));
        // Both are written by us; when they disagree the file was edited and
        // either side may be the slip. Restoring a guess to a motor is worse
        // than asking for the right file, so the file is refused.
        const uint32_t inImage = parameterValue(image, *info);
        if (uint32_t(*value) != inImage)
            return failure(QStringLiteral("Parameter %1 (%2) is listed as %3 but the raw image holds %4.")
                               .arg(info->identifier)
                               .arg(info->key)
                               .arg(uint32_t(*value))
                               .arg(inImage));
    }
    // Unknown entries already failed above; here table entries absent from the list fail, so the
    // list must cover the whole table.
    for (const ParameterInfo& info : parameterTable()) {
        if (!seen.contains(info.identifier))
            return failure(QStringLiteral("Parameter %1 (%2) is missing.").arg(info.identifier).arg(info.key));
    }
    return {};
}

}  // namespace

namespace SnapshotFile {

const char* const FORMAT_NAME = "quorvel-parameter-snapshot";

QByteArray serialise(const ParameterSnapshot& snapshot)
{
    QJsonObject device;
    device.insert(QStringLiteral("firmwareVersion"), snapshot.firmwareVersion);
    // A missing revision is written as JSON null, which parse accepts and reads back as no
    // revision.
    device.insert(QStringLiteral("hardwareRevision"),
                  snapshot.hardwareRevision ? QJsonValue(*snapshot.hardwareRevision) : QJsonValue());
    device.insert(QStringLiteral("rs232Id"), snapshot.rs232Id);

    QJsonArray parameters;
    // Entries follow table order and take their values from the same image that is written as
    // rawImage, so the list agrees with the image as parse requires.
    for (const ParameterInfo& info : parameterTable()) {
        const uint32_t value = parameterValue(snapshot.params, info);
        QJsonObject p;
        p.insert(QStringLiteral("identifier"), info.identifier);
        p.insert(QStringLiteral("key"), QLatin1String(info.key));
        p.insert(QStringLiteral("name"), QLatin1String(info.name));
        // Stored as qint64 so that a full 32-bit value is written as a positive number.
        p.insert(QStringLiteral("value"), qint64(value));
        // An empty unit string means the parameter has no unit, and the field is left out.
        if (*info.unit)
            p.insert(QStringLiteral("unit"), QLatin1String(info.unit));
        // Null marks a code the catalogue does not name; plain numbers have no text.
        if (info.naming != ValueNaming::Number) {
            const QString name = parameterValueName(info, value);
            p.insert(QStringLiteral("text"), name.isEmpty() ? QJsonValue() : QJsonValue(name));
        }
        parameters.append(p);
    }

    QJsonObject root;
    root.insert(QStringLiteral("format"), QLatin1String(FORMAT_NAME));
    root.insert(QStringLiteral("formatVersion"), FORMAT_VERSION);
    root.insert(QStringLiteral("taken"), isoWithOffset(snapshot.taken));
    root.insert(QStringLiteral("device"), device);
    root.insert(QStringLiteral("parameters"), parameters);
    root.insert(QStringLiteral("rawImage"), imageHex(snapshot.params));
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

SnapshotParse parse(const QByteArray& bytes)
{
    // Blank input gets its own message before the JSON parser can report a generic error.
    if (bytes.trimmed().isEmpty())
        return failure(QStringLiteral("The file is empty."));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (doc.isNull()) {
        if (endsEarly(bytes, error))
            return failure(QStringLiteral("The file ends early; it was cut off (%1).").arg(error.errorString()));
        return failure(QStringLiteral("The file is not JSON: %1 at byte %2.").arg(error.errorString()).arg(error.offset));
    }
    // An array document gives an empty object here, so it fails the format test as well.
    const QJsonObject root = doc.object();
    if (!doc.isObject() || root.value(QStringLiteral("format")).toString() != QLatin1String(FORMAT_NAME))
        return failure(QStringLiteral("The file is not a parameter snapshot (format is not \"%1\").")
                           .arg(QLatin1String(FORMAT_NAME)));
    const std::optional<double> version = wholeNumber(root.value(QStringLiteral("formatVersion")));
    if (!version || *version < 1)
        return failure(QStringLiteral("The snapshot has no valid format version."));
    // Versions from 1 up to FORMAT_VERSION are read; a newer file is refused rather than partly
    // read.
    if (*version > FORMAT_VERSION)
        return failure(QStringLiteral("The snapshot has format version %1; this program reads up to version %2.")
                           .arg(*version, 0, 'f', 0)
                           .arg(FORMAT_VERSION));

    ParameterSnapshot snapshot;
    const QString takenText = root.value(QStringLiteral("taken")).toString();
    snapshot.taken = QDateTime::fromString(takenText, Qt::ISODate);
    // A time without an offset cannot be placed once the file leaves its machine.
    if (!snapshot.taken.isValid() || snapshot.taken.timeSpec() == Qt::LocalTime)
        return failure(QStringLiteral("The snapshot time \"%1\" is not an ISO 8601 time with an offset.").arg(takenText));
    // Whole seconds, as written: a fraction from a hand edit would not survive the next write.
    snapshot.taken = snapshot.taken.addMSecs(-snapshot.taken.time().msec());

    const QJsonValue deviceValue = root.value(QStringLiteral("device"));
    const QJsonObject device = deviceValue.toObject();
    const QJsonValue firmware = device.value(QStringLiteral("firmwareVersion"));
    const QJsonValue revision = device.value(QStringLiteral("hardwareRevision"));
    const QJsonValue rs232 = device.value(QStringLiteral("rs232Id"));
    const std::optional<double> revisionNumber = wholeNumber(revision);
    // The revision must be null or a whole number from 0 to 255. A missing key gives an undefined
    // value, which is not null, so it fails.
    if (!deviceValue.isObject() || !firmware.isString() || !rs232.isString() ||
        !(revision.isNull() || (revisionNumber && *revisionNumber >= 0 && *revisionNumber <= 255)))
        return failure(QStringLiteral("The snapshot's device section is missing or broken."));
    snapshot.firmwareVersion = firmware.toString();
    snapshot.rs232Id = rs232.toString();
    if (revisionNumber)
        snapshot.hardwareRevision = int(*revisionNumber);

    const QJsonValue rawValue = root.value(QStringLiteral("rawImage"));
    const std::optional<param_t> image = imageFromHex(rawValue.toString());
    if (!rawValue.isString() || !image)
        return failure(QStringLiteral("The snapshot's raw image is missing or is not 20 bytes in hex."));
    // A hex string of the right length from another kind of record is refused here, before any
    // values are compared.
    if (image->kind() != IMAGE_KIND)
        return failure(QStringLiteral("The snapshot's raw image is not a parameter image (first byte %1, not %2).")
                           .arg(image->kind())
                           .arg(IMAGE_KIND));

    const QJsonValue list = root.value(QStringLiteral("parameters"));
    if (!list.isArray())
        return failure(QStringLiteral("The snapshot has no parameter list."));
    // The list only has to agree with the image; the snapshot's values are taken from rawImage.
    const SnapshotParse listed = parseParameters(list.toArray(), *image);
    // parseParameters never fills snapshot, so its success shows only as empty errorText.
    if (!listed.errorText.isEmpty())
        return listed;

    snapshot.params = *image;
    SnapshotParse result;
    result.snapshot = snapshot;
    return result;
}

QString fileNameFor(const QDateTime& when)
{
    return QStringLiteral("param_snapshot_%1.json").arg(when.toString(QStringLiteral("yyyyMMdd_HHmmss")));
}

SnapshotWrite write(const ParameterSnapshot& snapshot, const QString& dir)
{
    SnapshotWrite result;
    if (snapshot.params.kind() != IMAGE_KIND) {
        // An empty record is not the unit's settings; saying so beats a misleading file.
        result.status = SnapshotWrite::Status::NoImage;
        result.logText = QStringLiteral("No parameter snapshot written: the unit has not reported its parameters yet");
        return result;
    }

    if (!snapshot.taken.isValid()) {
        // The time names the file and dates the settings; neither may be made up here.
        result.status = SnapshotWrite::Status::WriteFailed;
        result.logText = QStringLiteral("No parameter snapshot written: it has no time taken");
        return result;
    }

    const QDir folder(dir.isEmpty() ? QDir::currentPath() : dir);
    const QString base = fileNameFor(snapshot.taken);
    // sizeof ".json" is 6 with the terminator, so stem is where ".json" begins: for the
    // 35-character base it is 30, and "_2" is inserted there.
    const int stem = base.size() - int(sizeof ".json") + 1;
    QString name = base;
    // Each attempt inserts into a fresh copy of base, so suffixes replace each other rather than
    // stack: _2, then _3.
    for (int n = 2; QFile::exists(folder.filePath(name)); ++n)
        name = QString(base).insert(stem, QStringLiteral("_%1").arg(n));

    // QSaveFile writes to a temporary file and replaces the target only at commit, so a failed
    // write leaves no partial snapshot under this name.
    QSaveFile file(folder.filePath(name));
    const QByteArray bytes = serialise(snapshot);
    // A short write counts as failure and commit is not reached; an uncommitted QSaveFile is
    // discarded when destroyed.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        result.status = SnapshotWrite::Status::WriteFailed;
        result.logText = QStringLiteral("Parameter snapshot %1 could not be written: %2").arg(name, file.errorString());
        return result;
    }
    result.status = SnapshotWrite::Status::Written;
    result.fileName = name;
    result.logText = QStringLiteral("Parameter snapshot written to %1").arg(name);
    return result;
}

SnapshotParse read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("Snapshot %1 could not be opened: %2").arg(path, file.errorString()));
    // Ours are about 3 KiB; anything this large is not a snapshot.
    if (file.size() > MAX_FILE_SIZE)
        return failure(QStringLiteral("Snapshot %1 is too large to be a parameter snapshot.").arg(path));
    SnapshotParse result = parse(file.readAll());
    if (!result.snapshot)
        result.errorText = QStringLiteral("Snapshot %1: %2").arg(path, result.errorText);
    return result;
}

}  // namespace SnapshotFile

QList<ParameterDifference> differences(const param_t& snapshot, const param_t& current)
{
    QList<ParameterDifference> list;
    for (const ParameterInfo& info : parameterTable()) {
        const uint32_t wanted = parameterValue(snapshot, info);
        const uint32_t now = parameterValue(current, info);
        // Parameters that are not writable are skipped even when they differ, so they are never
        // listed or written on restore.
        if (!info.writable || wanted == now)
            continue;
        list.append({info.identifier, QLatin1String(info.key), QLatin1String(info.name),
                     parameterValueText(info, wanted), parameterValueText(info, now)});
    }
    return list;
}

QList<int> restoreIdentifiers(const param_t& snapshot, const param_t& current)
{
    // Motor type and manufacturer are separate parameters: each differing one is written.
    QList<int> ids;
    for (const ParameterDifference& d : differences(snapshot, current))
        ids.append(d.identifier);
    return ids;
}

// The same comparison run against the read-back image; an empty list means every writable
// parameter now matches the snapshot.
QList<int> verifyRestore(const param_t& snapshot, const param_t& readBack)
{
    return restoreIdentifiers(snapshot, readBack);
}
