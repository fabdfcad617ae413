#ifndef LOGROTATION_H
#define LOGROTATION_H

// Naming and pruning of rotated log files, shared by the session log and the
// diagnostic trace. A full "logg.txt" becomes "logg_yyMMddHHmmsszzz.txt" (a
// taken name gets "-<n>" before the extension); only the newest rotated copies
// are kept. Plain C library and POSIX calls: the diagnostic handler uses this
// while framework state may already be torn down.

#include <ctime>
#include <string>

// Rotated name of `fileName` (may hold a directory) for the local time `when`
// with its milliseconds; `clash` > 0 adds "-<clash>" before the extension.
std::string rotatedLogName(const std::string& fileName, const std::tm& when, int millis, int clash = 0);

// Moves `fileName` to its rotated name for `when`, trying "-1", "-2", ... when
// the name is taken. Returns false when it could not be moved.
bool rotateLogFile(const std::string& fileName, const std::tm& when, int millis);

// Removes all but the `keep` newest rotated copies of `fileName` (newest by
// the time in their names, then by their clash number). The live file and
// files of any other name are never touched. Returns how many were removed.
int pruneRotatedLogs(const std::string& fileName, int keep);

#endif
