#ifndef SNAPSHOTFILE_H
#define SNAPSHOTFILE_H

// A parameter snapshot: the unit's settings at one moment, in a JSON file a
// person can read and this program reads back without guessing. A firmware
// download resets the unit to factory settings; the snapshot taken before it
// is what restores the customer's settings. The window and the command line
// share this unit; it holds no port and no widget.

#include "link/msgtypes.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

struct ParameterSnapshot {
    QDateTime taken;                        // whole seconds, with its UTC offset
    QString firmwareVersion;                // as the window shows it; empty when unknown
    std::optional<int> hardwareRevision;    // none until the unit reported its status
    QString rs232Id;                        // empty when the unit has none
    param_t params = {};                    // the image as the unit reported it
};

struct SnapshotParse {
    std::optional<ParameterSnapshot> snapshot;
    QString errorText;  // one sentence when snapshot is empty
};

struct SnapshotWrite {
    enum class Status {
        Written,      // fileName holds the snapshot
        NoImage,      // the unit has not reported its parameters: no file
        WriteFailed,  // no time taken, or the file could not be written
    };
    Status status = Status::NoImage;
    QString fileName;  // the name inside the folder
    QString logText;   // one line for the session log
};

// A parameter difference as a person reads it.
struct ParameterDifference {
    int identifier;
    QString key;
    QString name;
    QString snapshotText;
    QString currentText;
};

namespace SnapshotFile {

extern const char* const FORMAT_NAME;  // "quorvel-parameter-snapshot"
constexpr int FORMAT_VERSION = 1;
constexpr uint8_t IMAGE_KIND = 2;      // byte 0 of a reported parameter image
constexpr qint64 MAX_FILE_SIZE = 1 << 20;

QByteArray serialise(const ParameterSnapshot& snapshot);
SnapshotParse parse(const QByteArray& bytes);

// "param_snapshot_YYYYMMDD_HHMMSS.json" of the local clock reading of `when`.
QString fileNameFor(const QDateTime& when);

// Writes into `dir` (the working directory when empty); an existing file is
// never replaced: a later snapshot of the same second gets _2, _3 ...
SnapshotWrite write(const ParameterSnapshot& snapshot, const QString& dir = QString());

SnapshotParse read(const QString& path);

}  // namespace SnapshotFile

// Writable parameters whose values differ, in table order; the running motor
// is the unit's to report, never a difference to restore.
QList<ParameterDifference> differences(const param_t& snapshot, const param_t& current);

// The identifiers a restore writes: every writable parameter that differs.
QList<int> restoreIdentifiers(const param_t& snapshot, const param_t& current);

// The identifiers that still differ once the unit's image has been read back.
QList<int> verifyRestore(const param_t& snapshot, const param_t& readBack);

#endif
