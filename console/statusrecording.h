#ifndef STATUSRECORDING_H
#define STATUSRECORDING_H

// What the window remembers of the unit's status over time: a bounded
// history for the live plot and an optional CSV file. No widgets here, so a
// command-line front end can record the same columns.

#include "console/statusrecord.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QTextStream>
#include <array>
#include <memory>
#include <vector>

// The plotted and recorded quantities, in column order. One table
// (statusChannels) gives each its label, unit and CSV header.
enum class StatusChannel : int {
    Speed,
    Current,
    BatteryRx,
    BatteryTx,
    Knob,
    Focus,
    Iris,
    Zoom,
    Source,
    MotorPresent,
};
constexpr int STATUS_CHANNEL_COUNT = 10;
// The first channels are drawn; source and motor presence are only recorded.
constexpr int STATUS_PLOTTED_COUNT = 8;

struct StatusChannelInfo {
    StatusChannel channel;
    const char* label;   // untranslated; translate with context "StatusChannel"
    const char* unit;    // empty when the value has none
    const char* csvName; // column header
    bool rightAxis;      // drawn against the plot's right axis
};

const StatusChannelInfo& statusChannelInfo(StatusChannel channel);
QString statusChannelLabel(StatusChannel channel);  // translated, with the unit in brackets
// The value the status panel shows for the channel (magnitudes, percent, volts).
double statusChannelValue(const StatusRecord& record, StatusChannel channel);

struct StatusSample {
    double seconds = 0;
    std::array<double, STATUS_CHANNEL_COUNT> values{};
    double value(StatusChannel channel) const { return values[size_t(channel)]; }
};

// The last `capacity` samples, oldest first; older ones are dropped.
class StatusHistory
{
public:
    explicit StatusHistory(int capacity);
    void append(const StatusSample& sample);
    void clear();
    int size() const { return count; }
    int capacity() const { return int(ring.size()); }
    const StatusSample& at(int index) const;  // 0 is the oldest
    // Index of the first sample at or after `seconds` (size() when none).
    int lowerBound(double seconds) const;

private:
    std::vector<StatusSample> ring;
    int first = 0;
    int count = 0;
};

// One CSV row per status record. The file is flushed at every row so a crash
// loses nothing already written; rows come a few times a second at most.
class StatusCsvWriter
{
public:
    // Opens (truncates) the file and writes the header; false with errorText() when it cannot.
    bool open(const QString& path);
    void close();
    bool isOpen() const { return file.isOpen(); }
    QString fileName() const { return file.fileName(); }
    QString errorText() const { return file.errorString(); }
    void write(const StatusSample& sample);
    int rows() const { return rowCount; }

    static QString headerLine();
    static QString rowLine(const StatusSample& sample);
    // "quorvel-status-YYYYMMDD-HHMMSS.<suffix>" in `folder`.
    static QString defaultFileName(const QString& folder, const QDateTime& when, const QString& suffix);

private:
    QFile file;
    int rowCount = 0;
};

// The history plus the CSV while recording; fed once per status record.
class StatusRecorder
{
public:
    // Ten minutes at the status pace of about eight records a second.
    static constexpr int DEFAULT_CAPACITY = 10 * 60 * 8;

    explicit StatusRecorder(int capacity = DEFAULT_CAPACITY);
    void add(const StatusRecord& record, double seconds);
    const StatusHistory& history() const { return samples; }
    StatusCsvWriter& csv() { return writer; }
    const StatusCsvWriter& csv() const { return writer; }
    static StatusSample sampleOf(const StatusRecord& record, double seconds);

private:
    StatusHistory samples;
    StatusCsvWriter writer;
    double csvStart = 0;
};

#endif
