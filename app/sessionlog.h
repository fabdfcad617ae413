#ifndef SESSIONLOG_H
#define SESSIONLOG_H

// The session log: a semicolon-separated table of operator-relevant events
// ("logg.txt"), UTF-8, one CR LF terminated record per entry, flushed per
// record and rotated once it grows past 1 MiB; only the newest rotated copies
// are kept. A record or group of records repeating within a spell is written
// once and then summarised in a record of the same form (see RepeatFolder),
// so an unplugged controller or a noisy line cannot fill the disk.

#include "app/repeatfolder.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QTimer>
#include <functional>

class SessionLog
{
public:
    static constexpr qint64 MaxFileSize = 1048576;
    static constexpr int KeptRotatedFiles = 20;
    static constexpr qint64 SpellMs = 30000;  // how long repeats are folded into one summary
    static constexpr int MaxGroup = 16;       // the longest group of records folded as one
    static constexpr int CapPerSpell = 20;    // records one source line writes per spell at most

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

    // The spell of logs made from now on; 0 writes every record as it comes
    // (for tests that read each connection attempt back from the file).
    static void setSpellForNewLogs(qint64 ms);

    // Ends the current spell: writes the summary of repeats counted so far
    // and any records held back. Runs by itself when the spell's time is up,
    // and on destruction.
    void flushRepeats();

private:
    struct Entry
    {
        QString file;
        int line = 0;
        QString text;
        bool operator==(const Entry& other) const
        {
            return line == other.line && text == other.text && file == other.file;
        }
        QByteArray location() const { return file.toUtf8() + ':' + QByteArray::number(line); }
    };

    bool ensureOpen();
    void write(const QByteArray& bytes);
    void writeItems(const QVector<RepeatFolder<Entry>::Item>& items);
    void writeRecord(const QDateTime& when, const QString& sourceFile, int line, const QString& text);
    void rotate(const QDateTime& when);
    void armSpellTimer();
    qint64 nowMs() const;
    void warnOnce(const QString& what);

    QString name;
    QFile file;
    std::function<QDateTime()> now;
    bool warned = false;
    RepeatFolder<Entry> folder;
    QTimer spellTimer;
};

// Writes one entry stamped with the calling file's name and line; `log` is a SessionLog*.
#define SESSION_LOG(log, text) \
    (log)->logEntry((text), __LINE__, QString::fromUtf8(SessionLog::sourceBaseName(__FILE__)))

#endif
