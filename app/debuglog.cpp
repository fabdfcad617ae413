#include "app/debuglog.h"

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

// Formatted with the C library so the handler needs no framework state that
// static destruction may already have torn down.
QByteArray timestamp()
{
    using namespace std::chrono;
    const auto nowPoint = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(nowPoint);
    const int millis = int(duration_cast<milliseconds>(nowPoint.time_since_epoch()).count() % 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02d%02d;%02d:%02d:%02d.%03d;", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis);
    return QByteArray(text);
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

QByteArray record(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // A context without file or function (e.g. from code built without
    // QT_MESSAGELOGCONTEXT) reads "(null)", as a C printf would put it.
    const char* file = context.file ? context.file : "(null)";
    const char* function = context.function ? context.function : "(null)";
    QByteArray bytes = timestamp();
    bytes += kindName(type);
    bytes += ": ";
    bytes += text.toUtf8();
    bytes += " (";
    bytes += file;
    bytes += ':';
    bytes += QByteArray::number(static_cast<unsigned>(context.line));
    bytes += ", ";
    bytes += function;
    bytes += ")\r\n\n";
    return bytes;
}

void writeTo(std::FILE* stream, const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

} // namespace

void debugMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (inHandler) {
        writeTo(stderr, record(type, context, text));
        if (type == QtFatalMsg)
            std::abort();
        return;
    }

    inHandler = true;
    {
        std::lock_guard<std::mutex> hold(recordLock());
        const QByteArray bytes = record(type, context, text);
        if (auto hook = writeHook.load())
            hook();
        // A diagnostic record that cannot reach its file goes to stderr instead.
        std::FILE* log = std::fopen(logFileName, "ab");
        if (log) {
            writeTo(log, bytes);
            if (std::fclose(log) != 0)
                writeTo(stderr, bytes);
        } else {
            writeTo(stderr, bytes);
        }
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

void setDebugLogWriteHook(void (*hook)())
{
    writeHook.store(hook);
}
