#ifndef SESSIONLOG_H
#define SESSIONLOG_H

// The session log: a semicolon-separated table of operator-relevant events
// ("logg.txt"), UTF-8, one CR LF terminated record per entry, flushed per
// record and rotated once it grows past 1 MiB.

#include <QDateTime>
#include <QFile>
#include <QString>
#include <functional>

class SessionLog
{
public:
    static constexpr qint64 MaxFileSize = 1048576;

    explicit SessionLog(const QString& fileName);
    ~SessionLog();
    SessionLog(const SessionLog&) = delete;
    SessionLog& operator=(const SessionLog&) = delete;

    void writeHeader();
    void logEntry(const QString& text, int line, const QString& sourceFile);

    QString fileName() const { return name; }

    // Name a full log is moved to: "logg.txt" -> "logg_yyMMddHHmmsszzz.txt";
    // clash > 0 appends "-<clash>" before the extension when that name is taken.
    static QString rotatedName(const QString& fileName, const QDateTime& when, int clash = 0);

    // File part of a source path, for callers passing their own __FILE__.
    static constexpr const char* sourceBaseName(const char* path)
    {
        const char* base = path;
        for (const char* p = path; *p; ++p) {
            if (*p == '/' || *p == '\\')
                base = p + 1;
        }
        return base;
    }

    // The clock records and rotated names are stamped with; tests pin it.
    void setClock(std::function<QDateTime()> clock);

private:
    bool ensureOpen();
    void write(const QByteArray& bytes);
    void rotate(const QDateTime& when);
    void warnOnce(const QString& what);

    QString name;
    QFile file;
    std::function<QDateTime()> now;
    bool warned = false;
};

// Writes one entry stamped with the calling file's name and line; `log` is a SessionLog*.
#define SESSION_LOG(log, text) \
    (log)->logEntry((text), __LINE__, QString::fromUtf8(SessionLog::sourceBaseName(__FILE__)))

#endif
