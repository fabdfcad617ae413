/*
 * Saves the unit's last reported parameter image as a text file before a download. kRows drives
 * both the readable table and which bytes are read. Each row gives an offset into param_t::bytes,
 * whether four bytes are read instead of one, a unit, and an optional table of code names.
 * valueText() turns one row into its value text, and write() picks a free file name and stores
 * what formatText() produces.
 */
#include "firmware/paramsbackup.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

namespace {

struct ParamRow {
    int id;
    const char* name;
    int byte;
    bool wide;  // 32 bits
    const char* unit;
    const char* const* names;  // code names, nullptr when the value is a plain number
    // This must match the length of the names array, because valueText() uses it as the bound
    // before indexing.
    int nameCount;
};

const char* const kMotors[] = {"Faulhaber 2342", "Faulhaber 1727", "Analog",
                               "Faulhaber 1741", "Maxon DCX22S",   "RS232 compatible"};
const char* const kEncoders[] = {"512", "256", "128", "1024"};
const char* const kLenses[] = {"Fujinon", "Canon"};

const ParamRow kRows[] = {
    {46, "Sleep Delay", PB_SLEEP_DELAY, false, "sec", nullptr, 0},
    {47, "Shutdown Delay", PB_SHUTDOWN_DELAY, false, "min", nullptr, 0},
    {48, "Init Current Limit", PB_INIT_CURRENT, false, "%", nullptr, 0},
    {49, "Max Run speed", PB_RUN_SPEED, true, "rpm", nullptr, 0},
    {50, "Run Acceleration", PB_RUN_ACCEL, true, "rpm/s", nullptr, 0},
    {51, "Motor type", PB_MOTOR_TYPE, false, "", kMotors, 6},
    {52, "Running motor", PB_RUNNING_MOTOR, false, "", kMotors, 6},
    {53, "Encoder", PB_ENCODER, false, "", kEncoders, 4},
    {54, "Default Direction", PB_DIRECTION, false, "", nullptr, 0},
    {55, "Motor manufacturer", PB_MOTOR_MANUF, false, "", kMotors, 6},
    {79, "External-lens axes", PB_EXT_AXES, false, "", nullptr, 0},
    {81, "Use Buzzer", PB_BUZZER, false, "", nullptr, 0},
    {84, "External Lens config", PB_EXT_LENS, false, "", kLenses, 2},
};

// Only bits 1, 2 and 4 name axes, and higher bits are ignored: 5 gives "focus, zoom" and 8 gives
// "none".
QString axesText(uint8_t bits)
{
    QStringList axes;
    if (bits & 1)
        axes << QStringLiteral("focus");
    if (bits & 2)
        axes << QStringLiteral("iris");
    if (bits & 4)
        axes << QStringLiteral("zoom");
    return axes.isEmpty() ? QStringLiteral("none") : axes.join(QStringLiteral(", "));
}

QString valueText(const param_t& p, const ParamRow& row)
{
    // Wide rows read four bytes at the offset through readLe32; all other rows read the single
    // byte.
    const uint32_t value = row.wide ? readLe32(p.bytes + row.byte) : p.bytes[row.byte];
    QString text = QString::number(value);
    if (*row.unit)
        text += QLatin1Char(' ') + QLatin1String(row.unit);
    // Two ids are handled before any name table: 79 as an axis bit mask and 81 as a switch that is
    // on only for 1. A value outside its table, such as 7 for the four-entry encoder table, gives
    // "7 (unknown code)".
    if (row.id == 79)
        text += QStringLiteral(" (%1)").arg(axesText(uint8_t(value)));
    else if (row.id == 81)
        text += QStringLiteral(" (%1)").arg(QLatin1String(value == 1 ? "on" : "off"));
    else if (row.names && value < uint32_t(row.nameCount))
        text += QStringLiteral(" (%1)").arg(QLatin1String(row.names[value]));
    else if (row.names)
        text += QStringLiteral(" (unknown code)");
    return text;
}

}  // namespace

namespace ParamsBackup {

QString fileNameFor(const QDateTime& when)
{
    return QStringLiteral("param_backup_%1.txt").arg(when.toString(QStringLiteral("yyyyMMdd_HHmmss")));
}

QString formatText(const param_t& params, const QDateTime& when)
{
    QString text;
    QTextStream out(&text);
    out << "Quorvel-GUI parameter backup\n";
    out << "Written " << when.toString(Qt::ISODate)
        << " before a firmware download; the download resets the unit to factory settings.\n";
    out << "Values as the unit last reported them.\n\n";
    out << "id  parameter              value\n";
    for (const ParamRow& row : kRows)
        out << QStringLiteral("%1  %2 %3\n").arg(row.id, 2).arg(QLatin1String(row.name), -22).arg(valueText(params, row));
    out << "\nRaw image (20 bytes, hex):\n";
    out << QByteArray(reinterpret_cast<const char*>(params.bytes), sizeof params.bytes).toHex(' ') << '\n';
    out.flush();
    return text;
}

ParamsBackupResult write(const param_t& lastReported, const QDateTime& when, const QString& dir)
{
    ParamsBackupResult result;
    // Any kind other than IMAGE_KIND returns NoImage, with no file written and fileName left
    // empty.
    if (lastReported.kind() != IMAGE_KIND) {
        // An empty record is not the unit's settings; saying so beats a misleading file.
        result.status = ParamsBackupResult::Status::NoImage;
        result.logText = QStringLiteral("No parameter backup written: the unit has not reported its parameters yet");
        return result;
    }

    const QDir folder(dir.isEmpty() ? QDir::currentPath() : dir);
    const QString base = fileNameFor(when);
    QString name = base;
    // Each try rebuilds the name from base, inserting before the four-character ".txt": X.txt,
    // then X_2.txt, then X_3.txt. Suffixes therefore never pile up.
    for (int n = 2; QFile::exists(folder.filePath(name)); ++n)
        name = QString(base).insert(base.size() - 4, QStringLiteral("_%1").arg(n));

    // QSaveFile writes to a temporary file, and only commit() puts it in place, so a failed write
    // leaves no partial backup under the chosen name.
    QSaveFile file(folder.filePath(name));
    const QByteArray bytes = formatText(lastReported, when).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        result.status = ParamsBackupResult::Status::WriteFailed;
        result.logText = QStringLiteral("Parameter backup %1 could not be written: %2").arg(name, file.errorString());
        return result;
    }
    result.status = ParamsBackupResult::Status::Written;
    result.fileName = name;
    result.logText = QStringLiteral("Parameter backup written to %1").arg(name);
    return result;
}

}  // namespace ParamsBackup
