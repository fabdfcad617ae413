/*
 * Turns each status record into one sample of ten channel values, keeps the latest samples in a
 * fixed-size ring for the plot and, while a file is open, appends the same sample as a CSV row.
 * StatusRecorder::add is the single entry point: sampleOf reads every channel through
 * statusChannelValue, the ring keeps the absolute time, and the CSV gets a copy whose time starts
 * at zero. The kChannels table drives the header, the row order and the labels.
 */
#include "console/statusrecording.h"

#include <QCoreApplication>
#include <QDir>
#include <algorithm>

namespace {

// Labels are marked for translation here and translated where shown.
const StatusChannelInfo kChannels[STATUS_CHANNEL_COUNT] = {
    {StatusChannel::Speed, QT_TRANSLATE_NOOP("StatusChannel", "Speed"), "rpm", "speed_rpm", false},
    {StatusChannel::Current, QT_TRANSLATE_NOOP("StatusChannel", "Current"), "", "current", true},
    {StatusChannel::BatteryRx, QT_TRANSLATE_NOOP("StatusChannel", "Battery Rx"), "V", "battery_rx_V", true},
    {StatusChannel::BatteryTx, QT_TRANSLATE_NOOP("StatusChannel", "Battery Tx"), "V", "battery_tx_V", true},
    {StatusChannel::Knob, QT_TRANSLATE_NOOP("StatusChannel", "Knob"), "", "knob", false},
    {StatusChannel::Focus, QT_TRANSLATE_NOOP("StatusChannel", "Focus"), "%", "focus_pct", true},
    {StatusChannel::Iris, QT_TRANSLATE_NOOP("StatusChannel", "Iris"), "%", "iris_pct", true},
    {StatusChannel::Zoom, QT_TRANSLATE_NOOP("StatusChannel", "Zoom"), "%", "zoom_pct", true},
    {StatusChannel::Source, QT_TRANSLATE_NOOP("StatusChannel", "Source"), "", "source", false},
    {StatusChannel::MotorPresent, QT_TRANSLATE_NOOP("StatusChannel", "Motor present"), "", "motor_present", false},
};

// Battery volts keep two decimals. Every other channel is written as a whole number, which loses
// nothing because each of them comes from an integer.
QString numberText(StatusChannel channel, double value)
{
    switch (channel) {
    case StatusChannel::BatteryRx:
    case StatusChannel::BatteryTx:
        return QString::number(value, 'f', 2);
    default:
        return QString::number(qint64(value));
    }
}

} // namespace

const StatusChannelInfo& statusChannelInfo(StatusChannel channel)
{
    // The table is indexed by the enum's value, so entry i must describe channel i. There is no
    // range check.
    return kChannels[int(channel)];
}

QString statusChannelLabel(StatusChannel channel)
{
    const StatusChannelInfo& info = statusChannelInfo(channel);
    const QString label = QCoreApplication::translate("StatusChannel", info.label);
    // An empty unit gives the bare label; otherwise the unit is added in brackets, e.g. "Speed
    // (rpm)".
    return *info.unit ? QStringLiteral("%1 (%2)").arg(label, QString::fromLatin1(info.unit)) : label;
}

double statusChannelValue(const StatusRecord& record, StatusChannel channel)
{
    switch (channel) {
    case StatusChannel::Speed: return double(record.speedMagnitude());
    case StatusChannel::Current: return double(record.currentMagnitude());
    case StatusChannel::BatteryRx: return record.batteryRxVolts();
    case StatusChannel::BatteryTx: return record.batteryTxVolts();
    case StatusChannel::Knob: return record.pot();
    case StatusChannel::Focus: return record.focusPercent();
    case StatusChannel::Iris: return record.irisPercent();
    case StatusChannel::Zoom: return record.zoomPercent();
    case StatusChannel::Source: return record.source();
    case StatusChannel::MotorPresent: return record.motorPresent() ? 1 : 0;
    }
    return 0;
}

// A capacity below one is raised to one, so the modulo in append and at never divides by zero.
StatusHistory::StatusHistory(int capacity)
    : ring(size_t(std::max(1, capacity)))
{
}

void StatusHistory::append(const StatusSample& sample)
{
    const int cap = capacity();
    if (count < cap) {
        // Until the ring is full, the sample goes just after the newest. After that it overwrites
        // the oldest slot and the start moves on. With capacity 3, after four appends first is 1,
        // count is 3 and at(0) is the second sample.
        ring[size_t((first + count) % cap)] = sample;
        ++count;
    } else {
        ring[size_t(first)] = sample;
        first = (first + 1) % cap;
    }
}

void StatusHistory::clear()
{
    // The slots keep their samples, but with count at zero none can be reached, and later appends
    // overwrite them.
    first = 0;
    count = 0;
}

const StatusSample& StatusHistory::at(int index) const
{
    return ring[size_t((first + index) % capacity())];
}

int StatusHistory::lowerBound(double seconds) const
{
    // Binary search in oldest-first order. The result is right only when samples were appended
    // with non-decreasing seconds. For times 1, 2, 2, 3, seconds 2 gives 1 and seconds 4 gives
    // size().
    int lo = 0, hi = count;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (at(mid).seconds < seconds)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

bool StatusCsvWriter::open(const QString& path)
{
    // Closing first ends any earlier file. Resetting the row count below makes add take the next
    // row's time as the file's zero.
    close();
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    rowCount = 0;
    file.write(headerLine().toUtf8() + '\n');
    file.flush();
    return true;
}

void StatusCsvWriter::close()
{
    if (file.isOpen())
        file.close();
}

void StatusCsvWriter::write(const StatusSample& sample)
{
    if (!file.isOpen())
        return;
    file.write(rowLine(sample).toUtf8() + '\n');
    file.flush();
    ++rowCount;
}

QString StatusCsvWriter::headerLine()
{
    // The time column comes first, then one column per table entry in table order, the same order
    // rowLine uses.
    QStringList names{QStringLiteral("time_s")};
    for (const StatusChannelInfo& info : kChannels)
        names << QString::fromLatin1(info.csvName);
    return names.join(QLatin1Char(','));
}

QString StatusCsvWriter::rowLine(const StatusSample& sample)
{
    QStringList fields{QString::number(sample.seconds, 'f', 3)};
    for (const StatusChannelInfo& info : kChannels)
        fields << numberText(info.channel, sample.value(info.channel));
    return fields.join(QLatin1Char(','));
}

QString StatusCsvWriter::defaultFileName(const QString& folder, const QDateTime& when, const QString& suffix)
{
    return QDir(folder).filePath(QStringLiteral("quorvel-status-%1.%2")
                                     .arg(when.toString(QStringLiteral("yyyyMMdd-HHmmss")), suffix));
}

StatusRecorder::StatusRecorder(int capacity)
    : samples(capacity)
{
}

StatusSample StatusRecorder::sampleOf(const StatusRecord& record, double seconds)
{
    StatusSample sample;
    sample.seconds = seconds;
    // Walks the enum by value, so values[i] holds channel i, as StatusSample::value expects.
    for (int i = 0; i < STATUS_CHANNEL_COUNT; ++i)
        sample.values[size_t(i)] = statusChannelValue(record, StatusChannel(i));
    return sample;
}

void StatusRecorder::add(const StatusRecord& record, double seconds)
{
    StatusSample sample = sampleOf(record, seconds);
    samples.append(sample);
    if (writer.isOpen()) {
        // The file's time starts at its first row.
        if (writer.rows() == 0)
            csvStart = seconds;
        // Only the CSV copy is shifted. A first row at 12.5 s writes 0.000, and a record at 12.625
        // s then writes 0.125. The rows() test must come before write, because write counts the
        // row.
        sample.seconds -= csvStart;
        writer.write(sample);
    }
}
