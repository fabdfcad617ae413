#ifndef PARAMSBACKUP_H
#define PARAMSBACKUP_H

// A successful download puts the unit back to factory settings, so the last
// parameter image the unit reported is saved as readable text first.

#include "link/msgtypes.h"

#include <QDateTime>
#include <QString>

struct ParamsBackupResult {
    enum class Status {
        Written,      // fileName holds the backup
        NoImage,      // nothing reported yet (kind byte not 2): no file
        WriteFailed,  // the file could not be written
    };
    Status status = Status::NoImage;
    QString fileName;
    QString logText;  // one line for the session log
};

namespace ParamsBackup {

constexpr uint8_t IMAGE_KIND = 2;

// "param_backup_YYYYMMDD_HHMMSS.txt"
QString fileNameFor(const QDateTime& when);

// The text written into the file.
QString formatText(const param_t& params, const QDateTime& when);

// Writes the backup into `dir` (the working directory when empty). An existing
// file is never overwritten: a second backup in the same second gets a suffix.
ParamsBackupResult write(const param_t& lastReported, const QDateTime& when = QDateTime::currentDateTime(),
                         const QString& dir = QString());

}  // namespace ParamsBackup

#endif
