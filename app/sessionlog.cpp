/*
 * Writes the session log table: each entry from logEntry passes through the RepeatFolder, and
 * every item it returns becomes one semicolon-separated CR LF record, appended and flushed at
 * once, with the file rotated when it grows past MaxFileSize. A single-shot timer ends a spell
 * when no further entry arrives, so counted repeats and held records still reach the file, and the
 * destructor flushes whatever is left. The file is opened lazily by ensureOpen, which writes the
 * header only into a new or empty file. Failures to open, write or rotate produce one warning per
 * log.
 */
#include "app/sessionlog.h"

#include "app/logrotation.h"

#include <QFileInfo>
#include <QtGlobal>

#include <atomic>
#include <ctime>

namespace {

// Read by each constructor only, so a change affects logs made afterwards; it is atomic, so
// setting it while another thread constructs a log is not a data race.
std::atomic<qint64> spellForNewLogs{SessionLog::SpellMs};

const char header[] = "Date;Time;Filename;Line;Text\r\n";

// One record per line: a line break inside a text would split the table.
QString singleLine(QString text)
{
    // CR LF is replaced first so a Windows break becomes one space, not two: "a\r\nb" gives "a b".
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

std::tm brokenDown(const QDateTime& when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    // Fields not set stay zero; std::tm counts years from 1900 and months from 0, hence the
    // offsets.
    std::tm tm{};
    tm.tm_year = d.year() - 1900;
    tm.tm_mon = d.month() - 1;
    tm.tm_mday = d.day();
    tm.tm_hour = t.hour();
    tm.tm_min = t.minute();
    tm.tm_sec = t.second();
    return tm;
}

} // namespace

SessionLog::SessionLog(const QString& fileName)
    : name(fileName), folder(spellForNewLogs.load(), MaxGroup, CapPerSpell)
{
    spellTimer.setSingleShot(true);
    // When the flush is not yet due, the spell's time may be up with a repeat half-way, so the
    // timer retries after the time left, at least 200 ms even when that is negative, and at most
    // SpellMs.
    QObject::connect(&spellTimer, &QTimer::timeout, [this] {
        const qint64 at = nowMs();
        if (folder.Due(at))
            flushRepeats();
        else if (folder.Pending())
            spellTimer.start(int(qBound<qint64>(200, folder.PendingUntil() - at, SpellMs)));
    });
    // Opening here creates the file with its header before any entry arrives.
    ensureOpen();
}

SessionLog::~SessionLog()
{
    // Without this, repeats counted and records held in the current spell would never be written.
    flushRepeats();
    file.close();
}

void SessionLog::setSpellForNewLogs(qint64 ms)
{
    spellForNewLogs.store(ms);
}

void SessionLog::setClock(std::function<QDateTime()> clock)
{
    now = std::move(clock);
}

void SessionLog::writeHeader()
{
    write(QByteArray(header));
}

void SessionLog::logEntry(const QString& text, int line, const QString& sourceFile)
{
    // Feed may return nothing (a repeat counted), one record, or summaries followed by the records
    // of a group cut short; all are written in that order.
    writeItems(folder.Feed({sourceFile, line, singleLine(text)}, nowMs()));
    armSpellTimer();
}

// Local time is worked out only for records written: a folded one costs no
// time-zone lookup (which reads the zone file's status every time).
qint64 SessionLog::nowMs() const
{
    return now ? now().toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
}

void SessionLog::flushRepeats()
{
    // After Flush nothing is pending, so a timeout still queued would have nothing to do.
    spellTimer.stop();
    writeItems(folder.Flush());
}

void SessionLog::writeItems(const QVector<RepeatFolder<Entry>::Item>& items)
{
    using Item = RepeatFolder<Entry>::Item;
    for (const Item& item : items) {
        // Summaries are stamped with the time of the last record they count, not the time they are
        // written.
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(item.atMs);
        switch (item.kind) {
        case Item::Record:
            writeRecord(when, item.entry.file, item.entry.line, item.entry.text);
            break;
        case Item::Repeats:
            writeRecord(when, item.entry.file, item.entry.line, repeatsSummaryText(item.group, item.count));
            break;
        case Item::Dropped:
            // The summary states the limits as CapPerSpell and SpellMs in whole seconds, so "more
            // than 20 in 30 s".
            writeRecord(when, item.entry.file, item.entry.line, droppedSummaryText(item.count, CapPerSpell, SpellMs));
            break;
        }
    }
}

void SessionLog::writeRecord(const QDateTime& when, const QString& sourceFile, int line, const QString& text)
{
    // When the file cannot be opened the record is not written; the warning is given only once.
    if (!ensureOpen())
        return;
    // Five fields matching the header: date as yyyyMMdd, time to the millisecond, source file,
    // line and text.
    const QString record = when.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char(';')
        + when.toString(QStringLiteral("HH:mm:ss.zzz")) + QLatin1Char(';') + sourceFile
        + QLatin1Char(';') + QString::number(line) + QLatin1Char(';') + text + QLatin1String("\r\n");
    write(record.toUtf8());

    // Checked after writing, so the record that crosses the limit stays in the old file.
    if (file.size() > MaxFileSize)
        rotate(when);
}

// Repeats counted are written when their spell ends, even if nothing else comes.
void SessionLog::armSpellTimer()
{
    if (!folder.Pending() || spellTimer.isActive())
        return;
    const qint64 left = folder.PendingUntil() - nowMs();
    // A negative time left becomes 0, so an overdue spell ends on the next pass of the event loop.
    spellTimer.start(int(qBound<qint64>(0, left, SpellMs)));
}

QString SessionLog::rotatedName(const QString& fileName, const QDateTime& when, int clash)
{
    return QFile::decodeName(
        rotatedLogName(QFile::encodeName(fileName).toStdString(), brokenDown(when), when.time().msec(), clash)
            .c_str());
}

bool SessionLog::ensureOpen()
{
    if (file.isOpen())
        return true;
    file.setFileName(name);
    // Decided before opening, because opening in Append mode creates the file.
    const bool fresh = !file.exists() || file.size() == 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        warnOnce(QStringLiteral("cannot open %1: %2").arg(name, file.errorString()));
        return false;
    }
    if (fresh)
        writeHeader();
    return true;
}

void SessionLog::write(const QByteArray& bytes)
{
    if (!file.isOpen())
        return;
    // Each record is flushed, so a short write and a failed flush are both reported.
    if (file.write(bytes) != bytes.size() || !file.flush())
        warnOnce(QStringLiteral("cannot write %1: %2").arg(name, file.errorString()));
}

void SessionLog::rotate(const QDateTime& when)
{
    file.close();
    const std::string path = QFile::encodeName(name).toStdString();
    // Old copies are pruned only after a successful rotation; otherwise the same file is reopened
    // and keeps growing.
    if (rotateLogFile(path, brokenDown(when), when.time().msec()))
        pruneRotatedLogs(path, KeptRotatedFiles);
    else
        warnOnce(QStringLiteral("cannot rotate %1; it keeps growing").arg(name));
    // The last records are now in the rotated copy, so the folder must not fold new records onto
    // them.
    folder.Forget();
    // The reopened file is new and empty, so it gets the header.
    ensureOpen();
}

void SessionLog::warnOnce(const QString& what)
{
    if (warned)
        return;
    warned = true;
    qWarning("Session log: %s", qUtf8Printable(what));
}
