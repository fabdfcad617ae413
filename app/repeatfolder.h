#ifndef REPEATFOLDER_H
#define REPEATFOLDER_H

// Keeps a log readable and bounded under a flood. A record, or a group of up
// to `maxGroup` records, that repeats within a spell is written once; the
// repeats are only counted and summarised when the spell ends (a different
// record, the spell's time is up, or Flush()). Besides, one source line may
// write at most `cap` records per spell; the rest are counted and summarised
// the same way. Nothing is lost silently: every record is either written or
// counted in a summary.
//
// Pure logic without a file or a clock, shared by both logs. Entry: a
// copyable record without its time; == compares all that is written,
// location() names the source line.

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>
#include <QVector>
#include <QtGlobal>

#include <deque>

template <typename Entry>
class RepeatFolder
{
public:
    struct Item
    {
        enum Kind {
            Record,   // write `entry` as it is, stamped with `atMs`
            Repeats,  // the `group` records just above repeated `count` more times
            Dropped,  // `count` more records of `entry`'s source line were not written
        };
        Kind kind;
        Entry entry;  // Repeats: the last record of the group; Dropped: the last one dropped
        qint64 atMs;  // Repeats, Dropped: the time of the last one counted
        int count = 0;
        int group = 1;
    };

    RepeatFolder(qint64 spellMs, int maxGroup, int cap) : spell(spellMs), maxGroup(maxGroup), cap(cap) {}

    // One record at `atMs`: what to write now, in order (possibly nothing).
    QVector<Item> Feed(const Entry& entry, qint64 atMs)
    {
        QVector<Item> out;
        lastFeedMs = atMs;
        if (period > 0) {
            const Seen& expected = history[history.size() - size_t(period)];
            // A repeat under way is finished past the spell's end, so the
            // spell ends where a group ends and the next one starts whole.
            if (expected.entry == entry && (atMs - spellStart < spell || !held.empty())) {
                held.push_back({entry, atMs});
                remember(entry, atMs);
                if (int(held.size()) == period) {
                    ++repeats;
                    lastRepeatMs = atMs;
                    held.clear();
                }
                return out;
            }
            endSpell(out);
        }
        if (atMs - windowStart >= spell) {
            reportDropped(out);
            windowStart = atMs;
        }

        const int reach = qMin(maxGroup, int(history.size()));
        for (int p = 1; p <= reach; ++p) {
            const Seen& earlier = history[history.size() - size_t(p)];
            if (earlier.entry == entry && atMs - earlier.atMs < spell) {
                period = p;
                spellStart = atMs;
                groupLast = history.back().entry;
                held.push_back({entry, atMs});
                remember(entry, atMs);
                if (p == 1) {
                    ++repeats;
                    lastRepeatMs = atMs;
                    held.clear();
                }
                return out;
            }
        }
        if (write(out, entry, atMs))
            remember(entry, atMs);
        else
            history.clear();  // what is above in the file is no longer what came last
        return out;
    }

    // Ends the spell now (time is up, the log closes): its summaries and held records.
    QVector<Item> Flush()
    {
        QVector<Item> out;
        endSpell(out);
        reportDropped(out);
        windowStart = -farPast;
        history.clear();
        return out;
    }

    // Records are held or counted: Flush() would write something.
    bool Pending() const { return period > 0 || !dropped.isEmpty(); }

    // When the spell (or the cap's window) that holds something ends, in ms.
    qint64 PendingUntil() const
    {
        if (period > 0)
            return spellStart + spell;
        return windowStart + spell;
    }

    // Whether Flush() is due at `nowMs` with nothing more coming: the spell's
    // time is up and no repeat is half-way, unless the records stopped a
    // second ago (a group cut short by silence).
    bool Due(qint64 nowMs) const
    {
        if (!Pending() || nowMs < PendingUntil())
            return false;
        return period == 0 || held.empty() || nowMs - lastFeedMs >= 1000;
    }

    // What was written is no longer just above (the file was rotated).
    void Forget()
    {
        if (period == 0)
            history.clear();
    }

private:
    struct Seen
    {
        Entry entry;
        qint64 atMs;
    };
    struct Count
    {
        Entry last;
        qint64 lastMs;
        int count;
    };
    static constexpr qint64 farPast = qint64(1) << 60;

    void remember(const Entry& entry, qint64 atMs)
    {
        history.push_back({entry, atMs});
        while (int(history.size()) > maxGroup)
            history.pop_front();
    }

    // Writes the record unless its source line has spent its share of the window.
    bool write(QVector<Item>& out, const Entry& entry, qint64 atMs)
    {
        const QByteArray location = entry.location();
        int& written = writtenInWindow[location];
        if (written >= cap) {
            auto it = dropped.find(location);
            if (it == dropped.end())
                dropped.insert(location, {entry, atMs, 1});
            else
                *it = {entry, atMs, it->count + 1};
            return false;
        }
        ++written;
        out.append({Item::Record, entry, atMs});
        return true;
    }

    void endSpell(QVector<Item>& out)
    {
        if (period == 0)
            return;
        if (repeats > 0)
            out.append({Item::Repeats, groupLast, lastRepeatMs, repeats, period});
        // A group cut short: its records were not repeats after all.
        std::deque<Seen> partial;
        partial.swap(held);
        period = 0;
        repeats = 0;
        history.clear();
        for (const Seen& s : partial)
            write(out, s.entry, s.atMs);
    }

    void reportDropped(QVector<Item>& out)
    {
        for (auto it = dropped.cbegin(); it != dropped.cend(); ++it)
            out.append({Item::Dropped, it->last, it->lastMs, it->count});
        if (!dropped.isEmpty())
            history.clear();  // a summary is now the last line
        dropped.clear();
        writtenInWindow.clear();
    }

    const qint64 spell;
    const int maxGroup;
    const int cap;

    std::deque<Seen> history;  // the latest records, written or held, at most maxGroup
    int period = 0;            // > 0: in a spell of a group of this many records
    qint64 spellStart = 0;
    Entry groupLast{};
    std::deque<Seen> held;     // records of a repeat not yet complete
    int repeats = 0;
    qint64 lastRepeatMs = 0;
    qint64 lastFeedMs = 0;

    qint64 windowStart = -farPast;  // the cap counts per window of one spell
    QHash<QByteArray, int> writtenInWindow;
    QMap<QByteArray, Count> dropped;  // ordered: summaries come out by source line
};

// The summary texts both logs write, in the text field of an ordinary record.
inline QString repeatsSummaryText(int group, int count)
{
    const QString times = count == 1 ? QStringLiteral("1 more time") : QStringLiteral("%1 more times").arg(count);
    if (group == 1)
        return QStringLiteral("Previous record repeated ") + times;
    return QStringLiteral("Previous %1 records repeated ").arg(group) + times;
}

inline QString droppedSummaryText(int count, int cap, qint64 spellMs)
{
    return QStringLiteral("%1 more %2 from this source line not written (more than %3 in %4 s)")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("record") : QStringLiteral("records"))
        .arg(cap)
        .arg(spellMs / 1000);
}

#endif
