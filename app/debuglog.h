#ifndef DEBUGLOG_H
#define DEBUGLOG_H

// The diagnostic trace: every framework message appended to "debuglog.txt" in
// the working directory as one UTF-8 record
//   yyyyMMdd;HH:mm:ss.zzz;Kind: text (file:line, function)\r\n\n
// Safe from any thread, from inside itself and during static destruction.

#include <QString>
#include <QtGlobal>

void debugMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text);

// Writes start-up's "Invalid option: -%c" warning straight through the handler
// (installed or not), with `argument` the whole option as given ("-x").
void debugLogInvalidOption(const QString& argument, const char* file, int line);

// Runs while the handler holds its lock, just before a record is written;
// lets tests raise a message from inside the handler. nullptr removes it.
void setDebugLogWriteHook(void (*hook)());

#endif
