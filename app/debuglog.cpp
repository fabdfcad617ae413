#include "app/debuglog.h"

#include "app/logrotation.h"
#include "app/repeatfolder.h"

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace {

const char logFileName[] = "debuglog.txt";

// Never destroyed: messages raised by static destructors still find it.
std::mutex& recordLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

// Set while this thread is inside the handler; a message raised from there
// (e.g. a framework warning) must not wait for the lock this thread holds.
thread_local bool inHandler = false;

std::atomic<void (*)()> writeHook{nullptr};

qint64 nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::tm localTime(qint64 ms)
{
    const std::time_t seconds = std::time_t(ms / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

// Formatted with the C library so the handler needs no framework state that
// static destruction may already have torn down.
QByteArray timestamp(qint64 ms)
{
    const std::tm local = localTime(ms);
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02d%02d;%02d:%02d:%02d.%03d;", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, int(ms % 1000));
    return QByteArray(text);
}

// One message without its time, as the folder compares and keeps it.
struct Message
{
    QtMsgType type = QtDebugMsg;
    QByteArray file;      // null: the context had none
    int line = 0;
    QByteArray function;  // null: the context had none
    QString text;
    bool operator==(const Message& other) const
    {
        return type == other.type && line == other.line && text == other.text && file == other.file
            && function == other.function;
    }
    QByteArray location() const { return file + ':' + QByteArray::number(line); }
};

// Never destroyed, like the lock that guards it.
RepeatFolder<Message>& folder()
{
    static auto* f = new RepeatFolder<Message>(DebugLog::SpellMs, DebugLog::MaxGroup, DebugLog::CapPerSpell);
    return *f;
}

const char* kindName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "Debug";
    case QtInfoMsg:
        return "Info";
    case QtWarningMsg:
        return "Warning";
    case QtCriticalMsg:
        return "Critical";
    case QtFatalMsg:
        return "Fatal";
    }
    return "Debug";
}

QByteArray record(qint64 ms, const Message& m, const QString& text)
{
    // A context without file or function (e.g. from code built without
    // QT_MESSAGELOGCONTEXT) reads "(null)", as a C printf would put it.
    QByteArray bytes = timestamp(ms);
    bytes += kindName(m.type);
    bytes += ": ";
    bytes += text.toUtf8();
    bytes += " (";
    bytes += m.file.isNull() ? QByteArray("(null)") : m.file;
    bytes += ':';
    bytes += QByteArray::number(static_cast<unsigned>(m.line));
    bytes += ", ";
    bytes += m.function.isNull() ? QByteArray("(null)") : m.function;
    bytes += ")\r\n\n";
    return bytes;
}

Message messageOf(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    Message m;
    m.type = type;
    m.file = context.file ? QByteArray(context.file) : QByteArray();
    m.line = context.line;
    m.function = context.function ? QByteArray(context.function) : QByteArray();
    m.text = text;
    return m;
}

QByteArray records(const QVector<RepeatFolder<Message>::Item>& items)
{
    using Item = RepeatFolder<Message>::Item;
    QByteArray bytes;
    for (const Item& item : items) {
        switch (item.kind) {
        case Item::Record:
            bytes += record(item.atMs, item.entry, item.entry.text);
            break;
        case Item::Repeats:
            bytes += record(item.atMs, item.entry, repeatsSummaryText(item.group, item.count));
            break;
        case Item::Dropped:
            bytes += record(item.atMs, item.entry, droppedSummaryText(item.count, DebugLog::CapPerSpell, DebugLog::SpellMs));
            break;
        }
    }
    return bytes;
}

void writeTo(std::FILE* stream, const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

// Appends to the log (opened and closed per call) and rotates it past its
// size limit. Runs under the record lock.
void append(const QByteArray& bytes, qint64 ms)
{
    if (bytes.isEmpty())
        return;
    // A diagnostic record that cannot reach its file goes to stderr instead.
    std::FILE* log = std::fopen(logFileName, "ab");
    if (!log) {
        writeTo(stderr, bytes);
        return;
    }
    writeTo(log, bytes);
    // Flushed first: only then does the position stand at the end of the file.
    std::fflush(log);
    const long size = std::ftell(log);
    if (std::fclose(log) != 0) {
        writeTo(stderr, bytes);
        return;
    }
    if (size > DebugLog::MaxFileSize) {
        const std::tm when = localTime(ms);
        if (rotateLogFile(logFileName, when, int(ms % 1000)))
            pruneRotatedLogs(logFileName, DebugLog::KeptRotatedFiles);
        folder().Forget();
    }
}

} // namespace

void debugMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (inHandler) {
        writeTo(stderr, record(nowMs(), messageOf(type, context, text), text));
        if (type == QtFatalMsg)
            std::abort();
        return;
    }

    inHandler = true;
    {
        std::lock_guard<std::mutex> hold(recordLock());
        const qint64 ms = nowMs();
        const Message message = messageOf(type, context, text);
        QByteArray bytes;
        if (type == QtFatalMsg) {
            // The last words are never folded or capped.
            bytes = records(folder().Flush()) + record(ms, message, text);
        } else {
            bytes = records(folder().Feed(message, ms));
            // A spell whose time is up ends with the next message of any kind.
            if (folder().Due(ms))
                bytes += records(folder().Flush());
        }
        if (auto hook = writeHook.load())
            hook();
        append(bytes, ms);
    }
    inHandler = false;

    if (type == QtFatalMsg)
        std::abort();
}

void debugLogInvalidOption(const QString& argument, const char* file, int line)
{
    // The option letter is the second character; a lone "-" has none.
    QString letter;
    if (argument.size() > 1) {
        const bool pair = argument.at(1).isHighSurrogate() && argument.size() > 2;
        letter = argument.mid(1, pair ? 2 : 1);
    }
    const QMessageLogContext context(file, line, "main", "default");
    debugMessageHandler(QtWarningMsg, context, QStringLiteral("Invalid option: -") + letter);
}

void debugLogFlush()
{
    if (inHandler)
        return;
    inHandler = true;
    {
        std::lock_guard<std::mutex> hold(recordLock());
        append(records(folder().Flush()), nowMs());
    }
    inHandler = false;
}

void setDebugLogWriteHook(void (*hook)())
{
    writeHook.store(hook);
}
