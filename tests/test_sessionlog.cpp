/*
 * Checks SessionLog, which appends semicolon-separated records under a one-time header to a file.
 * The tests cover the record layout, the SESSION_LOG macro, rotation past MaxFileSize into
 * time-stamped copies, folding of repeats inside 30-second spells, pruning of old copies, and
 * carrying on when the file cannot be opened. init() gives each test a fresh temporary directory.
 * The helpers below build files of exact byte sizes and turn records back into "<second> <line>
 * <text>" strings. Tests that depend on time install a fixed clock through setClock before the
 * first logEntry.
 */
#include "app/sessionlog.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Every log file must begin with this line exactly once, and the record format uses CRLF endings
// throughout. The line is 30 bytes long, which writeLogOfSize relies on.
const QByteArray header = "Date;Time;Filename;Line;Text\r\n";
// Matches the date and time columns of one record. Capture 1 is the eight-digit date and capture 2
// is the time with milliseconds; the rotation test rebuilds a rotated file's name from both.
const QString timeStamp = QStringLiteral("(\\d{8});(\\d\\d:\\d\\d:\\d\\d\\.\\d{3});");

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failing QVERIFY or QCOMPARE here records the failure and returns from this helper only.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

// A log file holding the header and filler lines, `size` bytes in all.
void writeLogOfSize(const QString& path, qint64 size)
{
    QByteArray bytes = header;
    // Pads between the header and the final CRLF so the total is exactly `size`, which must be at
    // least 32. For example, size 100 gives 30 header bytes, 68 'x' and 2 bytes of CRLF.
    bytes += QByteArray(int(size - header.size() - 2), 'x');
    bytes += "\r\n";
    writeAll(path, bytes);
}

// One logEntry call of a folding row: seconds after the start, source line, text.
struct Call
{
    // Seconds added to 10:00:00 on the test date before the call, so records written in the same
    // second share this value.
    int second;
    int line;
    QString text;
};
using Calls = QVector<Call>;

// The records of a log file after its header, as "<second> <line> <text>"
// (the seconds of the time column; every row's clock starts at 10:00:00).
QStringList recordsOf(const QByteArray& content)
{
    QStringList out;
    const QList<QByteArray> lines = content.split('\n');
    // Starts at 1 to skip the header. The empty piece that follows the last '\n' is skipped below.
    for (int i = 1; i < lines.size(); ++i) {
        if (lines.at(i).isEmpty())
            continue;
        // Strips '\r' and splits on ';'. Any text containing ';' would yield more than five fields
        // and be reported as malformed.
        const QStringList fields = QString::fromUtf8(lines.at(i)).remove(QLatin1Char('\r')).split(QLatin1Char(';'));
        // Returns just the offending line, so the QCOMPARE against the expected list fails and
        // prints it.
        if (fields.size() != 5)
            return {QStringLiteral("malformed: ") + QString::fromUtf8(lines.at(i))};
        const QTime t = QTime::fromString(fields.at(1), QStringLiteral("HH:mm:ss.zzz"));
        // Converts the time column back to seconds after 10:00. For example, 10:00:40.000 becomes
        // "40", followed by the line and text columns.
        out << QStringLiteral("%1 %2 %3").arg(QTime(10, 0).secsTo(t)).arg(fields.at(3), fields.at(4));
    }
    return out;
}

// Length of the record logEntry(text, line, file) writes.
qint64 recordSize(const QByteArray& text, int line, const QByteArray& file)
{
    // The date and time prefix is 22 bytes, then file, ';', line digits, ';', text and CRLF. For
    // example, ("LAST", 7, "f.cpp") gives 22+5+1+1+1+4+2 = 36 bytes. All sizes are in bytes, so
    // non-ASCII text counts in UTF-8.
    return QByteArray("yyyyMMdd;HH:mm:ss.zzz;").size() + file.size() + 1
        + QByteArray::number(line).size() + 1 + text.size() + 2;
}

} // namespace

// Registers Calls so it can be used as a QTest data column type.
Q_DECLARE_METATYPE(Calls)

class TestSessionLog : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    QString path(const QString& name) const { return dir->filePath(name); }
    // Lists regular files only, sorted by name, so comparisons with a sorted expected list are
    // stable.
    QStringList filesInDir() const { return QDir(dir->path()).entryList(QDir::Files, QDir::Name); }

private slots:
    void init()
    {
        // Replacing the pointer destroys the previous QTemporaryDir and its files, so no test sees
        // another test's log.
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }

    void headerOnlyOnce_data()
    {
        QTest::addColumn<QByteArray>("existing");
        QTest::addColumn<bool>("exists");
        // Covers three cases: no file yet, an existing empty file, and a file that already holds a
        // header and a record.
        QTest::newRow("no file") << QByteArray() << false;
        QTest::newRow("empty file") << QByteArray() << true;
        QTest::newRow("continued file") << header + "20240101;10:00:00.000;a.cpp;1;SESSION CLOSED\r\n" << true;
    }
    void headerOnlyOnce()
    {
        QFETCH(QByteArray, existing);
        QFETCH(bool, exists);
        if (exists)
            writeAll(path("logg.txt"), existing);

        // Two logs are opened one after the other on the same path; the second must append its
        // record without writing the header again.
        for (int run = 0; run < 2; ++run) {
            SessionLog log(path("logg.txt"));
            log.logEntry(QStringLiteral("SESSION STARTED"), 10, QStringLiteral("mainwindow.cpp"));
        }

        const QByteArray content = readAll(path("logg.txt"));
        QVERIFY(content.startsWith(header));
        QCOMPARE(content.count(header), 1);
        // Whatever the file already held must remain its prefix. For a missing or empty file the
        // prefix is the header.
        QVERIFY(content.startsWith(existing.isEmpty() ? header : existing));
        QCOMPARE(content.count("SESSION STARTED\r\n"), 2);
    }

    void recordFormat_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << "SESSION STARTED" << 42 << "mainwindow.cpp" << "SESSION STARTED";
        QTest::newRow("non-ASCII stays UTF-8")
            << QStringLiteral("Motorström överbelastad – 5 °C") << 7 << QStringLiteral("källa.cpp")
            << QStringLiteral("Motorström överbelastad – 5 °C");
        // CRLF and a lone LF each become one space, so a single call still yields a single record
        // line.
        QTest::newRow("line breaks keep one record per line")
            << "Port error:\r\ndevice gone\n" << 3 << "vcom.cpp" << "Port error: device gone ";
    }
    void recordFormat()
    {
        QFETCH(QString, text);
        QFETCH(int, line);
        QFETCH(QString, file);
        QFETCH(QString, written);
        {
            // Scoped so the log object is destroyed before the file is read back.
            SessionLog log(path("logg.txt"));
            log.logEntry(text, line, file);
        }
        const QString content = QString::fromUtf8(readAll(path("logg.txt")));
        // Anchored at both ends, so the file must hold the header and exactly one record.
        const QRegularExpression record(QLatin1Char('^') + QRegularExpression::escape(QString::fromLatin1(header))
                                        + timeStamp + QRegularExpression::escape(file) + QLatin1Char(';')
                                        + QString::number(line) + QLatin1Char(';')
                                        + QRegularExpression::escape(written) + QStringLiteral("\r\n$"));
        QVERIFY2(record.match(content).hasMatch(), qPrintable(content));
    }

    void macroPassesCallersFileAndLine()
    {
        SessionLog log(path("logg.txt"));
        // Kept on the same source line as the macro so __LINE__ matches the line the macro passes.
        // The leading ';' in the check below shows that only the base file name is written,
        // without any directory.
        SESSION_LOG(&log, QStringLiteral("Device connected")); const int line = __LINE__;
        const QByteArray content = readAll(path("logg.txt"));
        QVERIFY2(content.endsWith(";test_sessionlog.cpp;" + QByteArray::number(line) + ";Device connected\r\n"),
                 content.constData());
    }

    void rotation_data()
    {
        QTest::addColumn<qint64>("sizeAfterRecord");
        QTest::addColumn<bool>("rotated");
        // The limit is compared with the file size including the record just written: 1048576
        // bytes stays, and 1048577 bytes rotates.
        QTest::newRow("exactly 1 MiB stays") << qint64(1048576) << false;
        QTest::newRow("one byte past rotates") << qint64(1048577) << true;
    }
    void rotation()
    {
        QFETCH(qint64, sizeAfterRecord);
        QFETCH(bool, rotated);
        // Pre-fills the file so that appending the 36-byte "LAST" record lands exactly on
        // sizeAfterRecord; for example, 1048576 - 36 = 1048540 bytes are written first.
        writeLogOfSize(path("logg.txt"), sizeAfterRecord - recordSize("LAST", 7, "f.cpp"));

        SessionLog log(path("logg.txt"));
        log.logEntry(QStringLiteral("LAST"), 7, QStringLiteral("f.cpp"));

        const QStringList files = filesInDir();
        if (!rotated) {
            QCOMPARE(files, QStringList{"logg.txt"});
            QCOMPARE(QFileInfo(path("logg.txt")).size(), sizeAfterRecord);
            return;
        }
        QCOMPARE(files.size(), 2);
        // After rotation the live file starts over with the header alone.
        QCOMPARE(readAll(path("logg.txt")), header);
        const QString old = files.at(0) == "logg.txt" ? files.at(1) : files.at(0);
        const QByteArray oldContent = readAll(path(old));
        // The record that crossed the limit goes into the rotated copy, not into the new file.
        QCOMPARE(oldContent.size(), sizeAfterRecord);
        QVERIFY(oldContent.endsWith(";f.cpp;7;LAST\r\n"));

        // Named after the date and time of the record that crossed the limit.
        const QRegularExpression last(timeStamp + QStringLiteral("f\\.cpp;7;LAST\r\n$"));
        const QRegularExpressionMatch m = last.match(QString::fromUtf8(oldContent));
        QVERIFY(m.hasMatch());
        // Builds the name from the crossing record's own time stamp. For example, date 20240517
        // and time 09:08:07.654 give "240517" plus "090807654", so the copy is
        // logg_240517090807654.txt.
        const QString stamp = m.captured(1).mid(2) + QString(m.captured(2)).remove(':').remove('.');
        QCOMPARE(old, QStringLiteral("logg_%1.txt").arg(stamp));
    }

    void rotatedName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("clash");
        QTest::addColumn<QString>("expected");
        QTest::newRow("session log") << "logg.txt" << 0 << "logg_240517090807654.txt";
        // The stamp goes before the first dot of the file name, so ".old.txt" stays together as
        // the suffix.
        QTest::newRow("split at the first dot") << "logg.old.txt" << 0 << "logg_240517090807654.old.txt";
        QTest::newRow("no extension") << "logg" << 0 << "logg_240517090807654";
        // Dots in directory names are ignored; only the last path component is split.
        QTest::newRow("dot in a directory") << "/tmp/a.b/logg.txt" << 0 << "/tmp/a.b/logg_240517090807654.txt";
        // A non-zero clash count adds "-n" after the stamp. A count of 0 adds nothing.
        QTest::newRow("taken name") << "logg.txt" << 2 << "logg_240517090807654-2.txt";
    }
    void rotatedName()
    {
        QFETCH(QString, name);
        QFETCH(int, clash);
        QFETCH(QString, expected);
        const QDateTime when(QDate(2024, 5, 17), QTime(9, 8, 7, 654));
        QCOMPARE(SessionLog::rotatedName(name, when, clash), expected);
    }

    void takenRotatedNameKeepsBothFiles_data()
    {
        QTest::addColumn<bool>("leftOver");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        // The clash counter steps past names already taken, whether the taken name comes from this
        // log's own earlier rotation or was already on disk.
        QTest::newRow("same millisecond twice") << false << "logg_240517090807654.txt" << "logg_240517090807654-1.txt";
        QTest::newRow("file already there") << true << "logg_240517090807654-1.txt" << "logg_240517090807654-2.txt";
    }
    void takenRotatedNameKeepsBothFiles()
    {
        QFETCH(bool, leftOver);
        QFETCH(QString, first);
        QFETCH(QString, second);
        const QByteArray older = header + "20240517;09:08:07.000;x.cpp;1;older\r\n";
        if (leftOver)
            writeAll(path("logg_240517090807654.txt"), older);
        // The file already sits at MaxFileSize, so the next record pushes it over the limit.
        writeLogOfSize(path("logg.txt"), SessionLog::MaxFileSize);

        SessionLog log(path("logg.txt"));
        // A fixed clock makes both rotations in this test produce the same millisecond stamp.
        log.setClock([] { return QDateTime(QDate(2024, 5, 17), QTime(9, 8, 7, 654)); });
        // This record rotates the full file, and it lands in `first` as that file's last line.
        log.logEntry(QStringLiteral("first"), 1, QStringLiteral("a.cpp"));
        // This record alone exceeds MaxFileSize, so the fresh header-only file rotates again and
        // must take the next free "-n" name.
        log.logEntry(QString(int(SessionLog::MaxFileSize), QLatin1Char('y')), 2, QStringLiteral("a.cpp"));

        QVERIFY(readAll(path(first)).endsWith(";a.cpp;1;first\r\n"));
        QVERIFY(readAll(path(second)).endsWith(QByteArray(int(SessionLog::MaxFileSize), 'y') + "\r\n"));
        // The second copy holds only the header and this one record, written at the fixed clock
        // time.
        QVERIFY(readAll(path(second)).startsWith(header + "20240517;09:08:07.654;a.cpp;2;"));
        if (leftOver)
            QCOMPARE(readAll(path("logg_240517090807654.txt")), older);
        QCOMPARE(readAll(path("logg.txt")), header);
        // The live file and two rotated copies, plus the left-over file when there is one.
        QCOMPARE(filesInDir().size(), leftOver ? 4 : 3);
    }

    // Repeats within a spell of 30 s are written once and summarised; every
    // record is either written or counted.
    void repeatsAreFolded_data()
    {
        QTest::addColumn<Calls>("calls");
        QTest::addColumn<QStringList>("written");
        const QString a = QStringLiteral("procConnect failed");
        const QString b = QStringLiteral("Opening port: /dev/ttyACM0");
        const QString c = QStringLiteral("Port is not in correct state");
        // The summary carries the time and line of the last folded repeat, and it is written when
        // the log closes.
        QTest::newRow("repeats within the spell, summary on close")
            << Calls{{0, 7, a}, {1, 7, a}, {2, 7, a}, {3, 7, a}, {4, 7, a}}
            << QStringList{"0 7 procConnect failed", "4 7 Previous record repeated 4 more times"};
        // With a count of one, "time" is singular.
        QTest::newRow("one repeat")
            << Calls{{0, 7, a}, {1, 7, a}}
            << QStringList{"0 7 procConnect failed", "1 7 Previous record repeated 1 more time"};
        QTest::newRow("a different record ends the spell")
            << Calls{{0, 7, a}, {1, 7, a}, {2, 7, a}, {3, 9, b}}
            << QStringList{"0 7 procConnect failed", "2 7 Previous record repeated 2 more times",
                           "3 9 Opening port: /dev/ttyACM0"};
        QTest::newRow("same text from another line is another record")
            << Calls{{0, 7, a}, {0, 8, a}} << QStringList{"0 7 procConnect failed", "0 8 procConnect failed"};
        // A repeating group of records folds into one summary, counted in whole repeats of the
        // group and stamped with its last record.
        QTest::newRow("a group of records repeating, as the connection retries do")
            << Calls{{0, 9, b}, {0, 10, c}, {0, 7, a}, {1, 9, b}, {1, 10, c}, {1, 7, a},
                     {2, 9, b}, {2, 10, c}, {2, 7, a}, {3, 11, "Device connected"}}
            << QStringList{"0 9 Opening port: /dev/ttyACM0", "0 10 Port is not in correct state",
                           "0 7 procConnect failed", "2 7 Previous 3 records repeated 2 more times",
                           "3 11 Device connected"};
        // A partial repeat of the group is written out as it arrived, after the summary of the
        // whole repeats before it.
        QTest::newRow("a repeat cut short is written as it came")
            << Calls{{0, 9, b}, {0, 7, a}, {1, 9, b}, {1, 7, a}, {2, 9, b}, {3, 11, "Device connected"}}
            << QStringList{"0 9 Opening port: /dev/ttyACM0", "0 7 procConnect failed",
                           "1 7 Previous 2 records repeated 1 more time", "2 9 Opening port: /dev/ttyACM0",
                           "3 11 Device connected"};
        // The spell is measured from its first record: the call at 40 s closes the first spell's
        // summary and starts a new spell.
        QTest::newRow("the spell ends after 30 s and starts afresh")
            << Calls{{0, 7, a}, {1, 7, a}, {2, 7, a}, {40, 7, a}, {41, 7, a}}
            << QStringList{"0 7 procConnect failed", "2 7 Previous record repeated 2 more times",
                           "40 7 procConnect failed", "41 7 Previous record repeated 1 more time"};
        // The call at 39 s begins a repeat of the group inside the spell; the rest of that repeat,
        // at 40 s, is still folded into it. At 41 s the group starts afresh, and a group seen only
        // once gets no summary.
        QTest::newRow("a spell ending by time lets the group under way finish")
            << Calls{{0, 9, b}, {0, 10, c}, {0, 7, a}, {10, 9, b}, {10, 10, c}, {10, 7, a},
                     {39, 9, b}, {40, 10, c}, {40, 7, a}, {41, 9, b}, {41, 10, c}, {41, 7, a}}
            << QStringList{"0 9 Opening port: /dev/ttyACM0", "0 10 Port is not in correct state",
                           "0 7 procConnect failed", "40 7 Previous 3 records repeated 2 more times",
                           "41 9 Opening port: /dev/ttyACM0", "41 10 Port is not in correct state",
                           "41 7 procConnect failed"};
        // The two records are 31 s apart, which is outside one spell, so both are written in full.
        QTest::newRow("a repeat long after is no flood")
            << Calls{{0, 7, a}, {31, 7, a}} << QStringList{"0 7 procConnect failed", "31 7 procConnect failed"};
        Calls flood;
        QStringList floodWritten;
        for (int n = 0; n < SessionLog::CapPerSpell + 5; ++n) {
            // Each text differs, so nothing folds and only the per-line cap applies. Using n / 10
            // puts ten calls in each second.
            flood << Call{n / 10, 5, QStringLiteral("Noise dropped: %1 bytes before the frame magic").arg(n)};
            if (n < SessionLog::CapPerSpell)
                floodWritten << QStringLiteral("%1 5 Noise dropped: %2 bytes before the frame magic").arg(n / 10).arg(n);
        }
        flood << Call{40, 11, "Device connected"};
        floodWritten << QStringLiteral("2 5 5 more records from this source line not written (more than %1 in 30 s)")
                            .arg(SessionLog::CapPerSpell)
                     << "40 11 Device connected";
        QTest::newRow("one source line writes a bounded number of records per spell") << flood << floodWritten;
    }
    void repeatsAreFolded()
    {
        QFETCH(Calls, calls);
        QFETCH(QStringList, written);
        {
            // Scoped so the log is destroyed before the file is read, because pending repeat
            // summaries are written on close. The lambda captures clock by reference, so each
            // logEntry sees the time set just before it.
            QDateTime clock(QDate(2024, 5, 17), QTime(10, 0));
            SessionLog log(path("logg.txt"));
            log.setClock([&clock] { return clock; });
            for (const Call& call : calls) {
                clock = QDateTime(QDate(2024, 5, 17), QTime(10, 0).addSecs(call.second));
                log.logEntry(call.text, call.line, QStringLiteral("connectioncontrol.cpp"));
            }
        }
        const QByteArray content = readAll(path("logg.txt"));
        QVERIFY(content.startsWith(header));
        QCOMPARE(recordsOf(content), written);
        // The file column must hold the name passed to logEntry.
        QVERIFY2(content.contains(";connectioncontrol.cpp;"), content.constData());
    }

    // Only the newest rotated copies stay; the live file and other files are never removed.
    void rotationKeepsTheNewestCopies_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("kept");
        // Below the limit, every old copy stays alongside the new one. At or above it, only
        // KeptRotatedFiles copies remain, counting the new one.
        QTest::newRow("fewer than the limit") << SessionLog::KeptRotatedFiles - 2 << SessionLog::KeptRotatedFiles - 1;
        QTest::newRow("at the limit") << SessionLog::KeptRotatedFiles << SessionLog::KeptRotatedFiles;
        QTest::newRow("far beyond it") << SessionLog::KeptRotatedFiles + 30 << SessionLog::KeptRotatedFiles;
    }
    void rotationKeepsTheNewestCopies()
    {
        QFETCH(int, before);
        QFETCH(int, kept);
        // Older copies, one a minute on 17 May 2024, the latest two in the same millisecond.
        QStringList older;
        for (int n = 0; n < before; ++n) {
            const QDateTime when = QDateTime(QDate(2024, 5, 17), QTime(8, 0)).addSecs(60 * n);
            // The last copy reuses the previous minute's stamp with clash 1, so two copies differ
            // only by "-1". Pruning must rank the "-1" copy as the newer one.
            const bool twin = n == before - 1;
            older << SessionLog::rotatedName(path("logg.txt"), twin ? when.addSecs(-60) : when, twin ? 1 : 0);
            writeAll(older.last(), header);
        }
        // Each of these names lacks part of the rotated pattern: no stamp, another suffix, another
        // stem, or a 14-digit stamp. So each must survive pruning.
        const QStringList unrelated{"logg_notes.txt", "logg_240101000000000.csv", "debuglog_240101000000000.txt",
                                    "other_240101000000000.txt", "logg_24010100000000.txt"};
        for (const QString& name : unrelated)
            writeAll(path(name), "keep me");
        writeLogOfSize(path("logg.txt"), SessionLog::MaxFileSize);

        SessionLog log(path("logg.txt"));
        // A later day than every existing copy, which makes the new copy logg_240518090000000.txt
        // the newest.
        log.setClock([] { return QDateTime(QDate(2024, 5, 18), QTime(9, 0)); });
        log.logEntry(QStringLiteral("LAST"), 7, QStringLiteral("f.cpp"));

        QStringList expected = unrelated;
        expected << "logg.txt" << "logg_240518090000000.txt";
        // Keeps the newest kept-1 older copies, taken from the end of the list, plus the new one.
        // For example, with before = KeptRotatedFiles, index 0 is the only copy removed.
        for (int n = qMax(0, before - (kept - 1)); n < before; ++n)
            expected << QFileInfo(older.at(n)).fileName();
        expected.sort();
        QCOMPARE(filesInDir(), expected);
        QCOMPARE(readAll(path("logg.txt")), header);
    }

    void unopenableFileCarriesOn()
    {
        // A directory at the log path makes opening the file fail.
        QVERIFY(QDir().mkpath(path("logg.txt"))); // a directory in the way
        // The warning must be emitted. Afterwards both entries must return normally, and the
        // directory is left in place.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Session log: cannot open .*logg\\.txt"));
        SessionLog log(path("logg.txt"));
        log.logEntry(QStringLiteral("SESSION STARTED"), 1, QStringLiteral("a.cpp"));
        log.logEntry(QStringLiteral("SESSION CLOSED"), 2, QStringLiteral("a.cpp"));
        QVERIFY(QFileInfo(path("logg.txt")).isDir());
    }
};

QTEST_GUILESS_MAIN(TestSessionLog)
#include "test_sessionlog.moc"
