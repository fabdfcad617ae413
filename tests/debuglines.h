#ifndef DEBUGLINES_H
#define DEBUGLINES_H

// The process's diagnostic lines, captured for the test to read (some events
// are reported only there). Safe from any thread. Debug lines are many; only
// warnings and worse also reach the test output.

#include <QStringList>
#include <QtGlobal>

#include <mutex>

class DebugLines
{
public:
    static void install() { previous = qInstallMessageHandler(&DebugLines::handler); }
    static void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.clear();
    }
    static QStringList all()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }
    // The lines so far, which are then forgotten.
    static QStringList take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        QStringList taken;
        taken.swap(lines);
        return taken;
    }
    static int count(const QString& text) { return all().count(text); }
    static int countStartingWith(const QString& prefix)
    {
        int n = 0;
        for (const QString& line : all())
            n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Bounded, so code that spins on a dead line fails the test
            // instead of filling the memory.
            if (lines.size() < 100000)
                lines << text;
        }
        if (type != QtDebugMsg && type != QtInfoMsg && previous)
            previous(type, context, text);
    }
    static inline std::mutex mutex;
    static inline QStringList lines;
    static inline QtMessageHandler previous = nullptr;
};

#endif
