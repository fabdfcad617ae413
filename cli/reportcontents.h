#ifndef CLI_REPORTCONTENTS_H
#define CLI_REPORTCONTENTS_H

// The pure parts of a service report: which files go in, and the settings
// file with its passwords taken out.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// The INI text without the group (its header and every line up to the next
// group); the group name matches without regard to letter case, as the
// settings store's keys do. Everything else is kept byte for byte.
QByteArray withoutIniGroup(const QByteArray& ini, const QString& group);

// "quorvel-report-YYYYMMDD-HHMMSS.tar.gz" of the local time.
QString reportFileName(const QDateTime& when);

// The session logs among `names`: "logg.txt" and its rotated copies
// ("logg_<stamp>.txt", "logg_<stamp>-<n>.txt"), sorted.
QStringList sessionLogNames(const QStringList& names);

// The files dfu-util's last run left in the working directory.
QStringList dfuOutputNames();

#endif
