#ifndef DEBUGLOG_H
#define DEBUGLOG_H

// The diagnostic trace: every framework message appended to "debuglog.txt" in
// the working directory as one UTF-8 record
//   yyyyMMdd;HH:mm:ss.zzz;Kind: text (file:line, function)\r\n\n
// Safe from any thread, from inside itself and during static destruction.
// Repeats and floods are folded into summary records as in the session log,
// and the file is rotated past its size limit, keeping the newest copies.

#include <QString>
#include <QtGlobal>

namespace DebugLog {
constexpr long MaxFileSize = 8L * 1024 * 1024;
constexpr int KeptRotatedFiles = 5;
constexpr qint64 SpellMs = 30000;
constexpr int MaxGroup = 16;
constexpr int CapPerSpell = 200;  // records one source line writes per spell at most
} // namespace DebugLog

void debugMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text);

// Writes start-up's "Invalid option: -%c" warning straight through the handler
// (installed or not), with `argument` the whole option as given ("-x").
void debugLogInvalidOption(const QString& argument, const char* file, int line);

// Writes what is held back or counted (summaries of repeats); at the end of a run.
void debugLogFlush();

// Runs while the handler holds its lock, just before a record is written;
// lets tests raise a message from inside the handler. nullptr removes it.
void setDebugLogWriteHook(void (*hook)());

#endif
