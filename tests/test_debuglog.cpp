/*
 * Tests the message handler that appends each Qt message to debuglog.txt in the working directory
 * as a time-stamped record ending in CR LF LF. Each test calls debugMessageHandler directly or
 * through qInstallMessageHandler, then reads the file back and matches it against a pattern built
 * from the time-stamp fragment. debugLogFlush runs before every test, and setDebugLogWriteHook
 * lets a test run its own code inside the handler's write section, to count overlapping writers or
 * to raise a message from within. Endings a process cannot survive run in a child copy of this
 * same executable, chosen by the DEBUGLOG_CHILD environment variable before any application object
 * exists.
 */
#include "app/debuglog.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <fcntl.h>
#include <set>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A regex fragment, not literal text, so callers escape their own bodies before appending them; it
// covers 8 digits, ';', 12 characters of hh:mm:ss.mmm and ';', 22 characters in all.
const QString timeStamp = QStringLiteral("\\d{8};\\d\\d:\\d\\d:\\d\\d\\.\\d{3};");

// An unopenable or missing file gives an empty array, so a test sees a failed match instead of an
// error.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The whole record, from its time stamp to its CR LF LF.
QRegularExpression recordOf(const QString& body)
{
    // Anchored at both ends, so the file must hold exactly this one record; escaping makes the
    // parentheses and dots of a body such as "(f:1, g)" match literally.
    return QRegularExpression(QLatin1Char('^') + timeStamp + QRegularExpression::escape(body)
                              + QStringLiteral("\r\n\n$"));
}

// Installs the handler for one scope and restores the previous one.
struct InstalledHandler
{
    // Installed by the member initialiser and restored by the destructor, so the previous handler
    // comes back even when a QVERIFY leaves the test early.
    QtMessageHandler previous = qInstallMessageHandler(debugMessageHandler);
    ~InstalledHandler() { qInstallMessageHandler(previous); }
};

// Writers inside the handler's write section at once, and the most seen.
std::atomic<int> writersInside{0};
// Raised only by the compare-and-swap loop in countWriters; a final value of 1 means no two
// writers ever overlapped.
std::atomic<int> mostWritersInside{0};

void countWriters()
{
    // Runs as the write hook, once per record, from inside the section the handler must keep to
    // one thread at a time.
    const int inside = ++writersInside;
    int most = mostWritersInside.load();
    // On failure compare_exchange_weak reloads most with the current peak, so the loop retries
    // only while this count is still higher.
    while (inside > most && !mostWritersInside.compare_exchange_weak(most, inside)) {
    }
    // Yielding while counted gives other writers a chance to enter, so a missing lock would show
    // up as a peak above 1.
    std::this_thread::yield();
    --writersInside;
}

// Modes the test re-runs itself in, for endings a test process cannot survive.
int runChild(const QByteArray& mode)
{
    if (mode == "fatal") {
        // With a core size limit of zero the coming abort leaves no core file in the temporary
        // working directory.
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        qInstallMessageHandler(debugMessageHandler);
        // Never returns: the handler writes the record and then the process aborts, which the
        // parent sees as a crash.
        qFatal("fatal record");
    }
    if (mode == "static") {
        // Built before the handler's first use, so destroyed after anything
        // the handler might have made on the way.
        struct LateWriter
        {
            ~LateWriter() { qWarning("written by a static destructor"); }
        };
        static LateWriter late;
        // After main returns, static destructors run and ~LateWriter logs through this handler,
        // which is still installed.
        qInstallMessageHandler(debugMessageHandler);
        qDebug("child started");
        return 0;
    }
    // An unknown mode exits with 2, which the parent's exit-code check rejects.
    return 2;
}

} // namespace

class TestDebugLog : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        debugLogFlush();  // each test starts with nothing held or counted
        // Removes the live log, rotated copies and the unrelated "other" files that earlier tests
        // may have left.
        for (const QString& name : QDir().entryList({"debuglog*", "other*"}, QDir::Files))
            QFile::remove(name);
    }

    void repeatsAreFolded()
    {
        // The two contexts differ only in line, and the run of identical records from x is broken
        // by the one from y.
        const QMessageLogContext x("vcom.cpp", 5, "rx", "default");
        const QMessageLogContext y("vcom.cpp", 6, "rx", "default");
        for (int n = 0; n < 5; ++n)
            debugMessageHandler(QtDebugMsg, x, QStringLiteral("VCOM: RX Header error"));
        debugMessageHandler(QtWarningMsg, y, QStringLiteral("Rx: 00 01 00 06"));
        for (int n = 0; n < 3; ++n)
            debugMessageHandler(QtDebugMsg, x, QStringLiteral("VCOM: RX Header error"));
        // Without this flush the summary for the last run of three, "repeated 2 more times", would
        // stay held and not reach the file.
        debugLogFlush();

        // Splitting on '\n' leaves each record as a line ending in '\r' followed by an empty line,
        // plus one empty piece after the final LF.
        QList<QByteArray> records = readAll("debuglog.txt").split('\n');
        QCOMPARE(records.takeLast(), QByteArray());
        QStringList bodies;
        for (int i = 0; i < records.size(); i += 2)
            bodies << QString::fromUtf8(records.at(i)).mid(22);
        // Five identical records become the first one plus "repeated 4 more times"; after the
        // warning, three become one plus "repeated 2 more times", each summary carrying the
        // repeated record's context.
        QCOMPARE(bodies, (QStringList{"Debug: VCOM: RX Header error (vcom.cpp:5, rx)\r",
                                      "Debug: Previous record repeated 4 more times (vcom.cpp:5, rx)\r",
                                      "Warning: Rx: 00 01 00 06 (vcom.cpp:6, rx)\r",
                                      "Debug: VCOM: RX Header error (vcom.cpp:5, rx)\r",
                                      "Debug: Previous record repeated 2 more times (vcom.cpp:5, rx)\r"}));
    }

    // Past its size limit the log is rotated; only the newest copies stay.
    void rotationKeepsTheNewestCopies()
    {
        QStringList older;
        // KeptRotatedFiles + 3 older copies whose last five digits are n*1000 zero-padded, e.g.
        // n=2 gives "02000", so name order matches n order.
        for (int n = 0; n < DebugLog::KeptRotatedFiles + 3; ++n)
            older << QStringLiteral("debuglog_2405170800%1.txt").arg(n * 1000, 5, 10, QLatin1Char('0'));
        // Names that share a prefix but not the rotated-copy pattern must survive the pruning.
        const QStringList unrelated{"debuglog_notes.txt", "other_240517080000000.txt"};
        for (const QString& name : older + unrelated) {
            QFile f(name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        {
            QFile f("debuglog.txt");
            QVERIFY(f.open(QIODevice::WriteOnly));
            // resize fills the log with zero bytes up to exactly MaxFileSize, so the next record
            // takes it past the limit.
            QVERIFY(f.resize(DebugLog::MaxFileSize));
        }
        const QMessageLogContext context("f", 1, "g", "default");
        debugMessageHandler(QtDebugMsg, context, QStringLiteral("past the limit"));

        // Fourteen characters after the underscore select rotated copies only; sorting by name
        // puts the newest last.
        QStringList rotated = QDir().entryList({"debuglog_??????????????*.txt"}, QDir::Files, QDir::Name);
        QCOMPARE(rotated.size(), DebugLog::KeptRotatedFiles);
        const QString newest = rotated.takeLast();  // named after now, later than all the older ones
        // The oldest copies by name are deleted, leaving the newest KeptRotatedFiles - 1 older
        // ones beside the new copy.
        QCOMPARE(rotated, older.mid(older.size() - (DebugLog::KeptRotatedFiles - 1)));
        QVERIFY(QFile::exists("debuglog_notes.txt") && QFile::exists("other_240517080000000.txt"));
        // The log was renamed away, and no new debuglog.txt exists until the next record.
        QVERIFY(!QFile::exists("debuglog.txt"));
        const QByteArray content = readAll(newest);
        // The record that crossed the limit is the last of the rotated file.
        QVERIFY(content.left(int(DebugLog::MaxFileSize)) == QByteArray(int(DebugLog::MaxFileSize), '\0'));
        QVERIFY(recordOf(QStringLiteral("Debug: past the limit (f:1, g)"))
                    .match(QString::fromUtf8(content.mid(int(DebugLog::MaxFileSize))))
                    .hasMatch());

        debugMessageHandler(QtDebugMsg, context, QStringLiteral("next"));
        // The next record starts a fresh debuglog.txt holding only itself.
        QVERIFY(recordOf(QStringLiteral("Debug: next (f:1, g)")).match(QString::fromUtf8(readAll("debuglog.txt"))).hasMatch());
    }

    void recordFormat_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("line");
        QTest::addColumn<QByteArray>("function");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("body");
        QTest::newRow("debug") << int(QtDebugMsg) << QByteArray("f") << 12 << QByteArray("g") << "x"
                               << "Debug: x (f:12, g)";
        QTest::newRow("info") << int(QtInfoMsg) << QByteArray("f") << 12 << QByteArray("g") << "x"
                              << "Info: x (f:12, g)";
        QTest::newRow("warning") << int(QtWarningMsg) << QByteArray("f") << 12 << QByteArray("g") << "x"
                                 << "Warning: x (f:12, g)";
        QTest::newRow("critical") << int(QtCriticalMsg) << QByteArray("f") << 12 << QByteArray("g") << "x"
                                  << "Critical: x (f:12, g)";
        // Non-ASCII text, file name and function name must all reach the file as UTF-8.
        QTest::newRow("non-ASCII stays UTF-8")
            << int(QtWarningMsg) << QByteArray("källa.cpp") << 7 << QByteArray("void ström()")
            << QStringLiteral("Motorström överbelastad – 5 °C")
            << QStringLiteral("Warning: Motorström överbelastad – 5 °C (källa.cpp:7, void ström())");
        // Null file and function pointers are written as "(null)", and the line as 0.
        QTest::newRow("no file or function") << int(QtDebugMsg) << QByteArray() << 0 << QByteArray() << "x"
                                             << "Debug: x ((null):0, (null))";
    }
    void recordFormat()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, file);
        QFETCH(int, line);
        QFETCH(QByteArray, function);
        QFETCH(QString, text);
        QFETCH(QString, body);
        // isNull picks the row meant to carry null pointers, so those rows pass nullptr instead of
        // a pointer to an empty string.
        const QMessageLogContext context(file.isNull() ? nullptr : file.constData(), line,
                                         function.isNull() ? nullptr : function.constData(), "default");
        debugMessageHandler(QtMsgType(type), context, text);
        const QString content = QString::fromUtf8(readAll("debuglog.txt"));
        QVERIFY2(recordOf(body).match(content).hasMatch(), qPrintable(content));
    }

    void recordsAreAppended()
    {
        const QMessageLogContext context("f", 1, "g", "default");
        debugMessageHandler(QtDebugMsg, context, QStringLiteral("one"));
        debugMessageHandler(QtDebugMsg, context, QStringLiteral("two"));
        const QList<QByteArray> records = readAll("debuglog.txt").split('\n');
        // Two record lines, two empty lines and the piece after the final LF make 5.
        QCOMPARE(records.size(), 5); // two records of two lines each, and the end
        QVERIFY(records.at(0).endsWith("Debug: one (f:1, g)\r"));
        QVERIFY(records.at(2).endsWith("Debug: two (f:1, g)\r"));
    }

    void installedHandlerCarriesContext()
    {
        {
            InstalledHandler installed;
            // The framework fills the context itself; the pattern below allows a directory before
            // the file name and a full signature around the function name.
            qDebug("through the framework");
        }
        const QString content = QString::fromUtf8(readAll("debuglog.txt"));
        const QRegularExpression record(QLatin1Char('^') + timeStamp
                                        + QStringLiteral("Debug: through the framework \\(\\S*test_debuglog\\.cpp:\\d+, "
                                                         ".*installedHandlerCarriesContext.*\\)\r\n\n$"));
        QVERIFY2(record.match(content).hasMatch(), qPrintable(content));
    }

    void invalidOption_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("text");
        QTest::newRow("letter") << "-x" << "Invalid option: -x";
        // Only the first character after the dash is reported: "-xyz" gives "-x".
        QTest::newRow("longer option") << "-xyz" << "Invalid option: -x";
        QTest::newRow("lone dash") << "-" << "Invalid option: -";
        QTest::newRow("non-ASCII letter") << QStringLiteral("-ä") << QStringLiteral("Invalid option: -ä");
        // A character beyond the BMP is two UTF-16 units in QString, and the expected text keeps
        // both of them.
        QTest::newRow("beyond the BMP") << QStringLiteral("-\U0001F600") << QStringLiteral("Invalid option: -\U0001F600");
    }
    void invalidOption()
    {
        QFETCH(QString, argument);
        QFETCH(QString, text);
        // The function in the record is always "main", whatever file and line are passed.
        debugLogInvalidOption(argument, "main.cpp", 42);
        const QString content = QString::fromUtf8(readAll("debuglog.txt"));
        QVERIFY2(recordOf(QStringLiteral("Warning: %1 (main.cpp:42, main)").arg(text)).match(content).hasMatch(),
                 qPrintable(content));
    }

    void concurrentWritersNeverInterleave()
    {
        const int threads = 6;
        const int perThread = 150;
        // 900 records of over 200 characters each keep the writes long enough for any interleaving
        // to show.
        const QString padding(200, QLatin1Char('p'));
        setDebugLogWriteHook(countWriters);
        std::vector<std::thread> writers;
        for (int t = 0; t < threads; ++t) {
            // t is copied into each thread; padding is captured by reference, which holds because
            // all threads are joined before it goes out of scope.
            writers.emplace_back([t, &padding] {
                const QMessageLogContext context("w.cpp", t, "writer", "default");
                for (int n = 0; n < perThread; ++n)
                    debugMessageHandler(QtDebugMsg, context, QStringLiteral("t%1-n%2-").arg(t).arg(n) + padding);
            });
        }
        for (auto& w : writers)
            w.join();
        setDebugLogWriteHook(nullptr);
        // A peak of exactly 1 shows the handler lets one writer at a time into its write section.
        QCOMPARE(mostWritersInside.load(), 1);

        QList<QByteArray> records = readAll("debuglog.txt").split('\n');
        QCOMPARE(records.takeLast(), QByteArray());
        // Two lines per record: 2 * 6 * 150 = 1800 pieces.
        QCOMPARE(records.size(), 2 * threads * perThread);
        const QRegularExpression form(QLatin1Char('^') + timeStamp + QStringLiteral("Debug: t(\\d+)-n(\\d+)-")
                                      + padding + QStringLiteral(" \\(w\\.cpp:(\\d+), writer\\)\r$"));
        std::set<std::pair<int, int>> seen;
        for (int i = 0; i < records.size(); i += 2) {
            const QRegularExpressionMatch m = form.match(QString::fromUtf8(records.at(i)));
            QVERIFY2(m.hasMatch(), records.at(i).constData());
            QVERIFY(records.at(i + 1).isEmpty());
            // The thread number in the text must equal the line in the context, so no record mixes
            // one thread's message with another's context.
            QCOMPARE(m.captured(1), m.captured(3));
            seen.insert({m.captured(1).toInt(), m.captured(2).toInt()});
        }
        // Duplicates would collapse in the set, so 900 distinct (thread, n) pairs mean every
        // record arrived exactly once.
        QCOMPARE(int(seen.size()), threads * perThread);
    }

    void messageFromInsideTheHandlerGoesToStderr()
    {
        InstalledHandler installed;
        // With the handler installed, this warning re-enters debugMessageHandler from inside its
        // own write section.
        setDebugLogWriteHook([] { qWarning("raised inside the handler"); });

        std::fflush(stderr);
        // Descriptor 2 is saved and pointed at stderr.txt so the nested message can be read back;
        // the flush keeps earlier buffered output out of the capture.
        const int savedStderr = dup(STDERR_FILENO);
        const int capture = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(capture, STDERR_FILENO);

        // Called directly, as start-up does: no framework guard in between.
        auto done = std::make_shared<std::atomic<bool>>(false);
        // A separate thread keeps a handler that deadlocks on re-entry from hanging the test
        // thread, which waits up to 20 s.
        std::thread writer([done] {
            debugLogInvalidOption(QStringLiteral("-q"), "main.cpp", 9);
            *done = true;
        });
        (void)QTest::qWaitFor([&] { return done->load(); }, 20000);

        setDebugLogWriteHook(nullptr);
        std::fflush(stderr);
        dup2(savedStderr, STDERR_FILENO);
        close(savedStderr);
        close(capture);
        if (!done->load()) {
            // A still-blocked thread is detached, since destroying a joinable std::thread
            // terminates; done is shared so its later write has somewhere to go.
            writer.detach();
            QFAIL("the handler hangs on a message raised inside it");
        }
        writer.join();

        const QString content = QString::fromUtf8(readAll("debuglog.txt"));
        QVERIFY2(recordOf(QStringLiteral("Warning: Invalid option: -q (main.cpp:9, main)")).match(content).hasMatch(),
                 qPrintable(content));
        // The outer record still reaches the log while the nested message goes to stderr, in the
        // same body format.
        QVERIFY(readAll("stderr.txt").contains("Warning: raised inside the handler ("));
    }

    void endings_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<bool>("crashes");
        QTest::addColumn<QString>("lastBody");
        QTest::newRow("fatal message aborts after its record")
            << QByteArray("fatal") << true << QStringLiteral("Fatal: fatal record (");
        QTest::newRow("message from a static destructor")
            << QByteArray("static") << false << QStringLiteral("Warning: written by a static destructor (");
    }
    void endings()
    {
        QFETCH(QByteArray, mode);
        QFETCH(bool, crashes);
        QFETCH(QString, lastBody);
        QTemporaryDir work;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child is this same executable: main sees DEBUGLOG_CHILD and runs runChild, writing
        // its own log in the temporary directory.
        env.insert(QStringLiteral("DEBUGLOG_CHILD"), QString::fromLatin1(mode));
        child.setProcessEnvironment(env);
        child.setWorkingDirectory(work.path());
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(child.waitForFinished(60000));
        // The fatal mode aborts, a crash exit; the static mode must end normally with code 0.
        QCOMPARE(child.exitStatus() == QProcess::CrashExit, crashes);
        if (!crashes)
            QCOMPARE(child.exitCode(), 0);

        const QList<QByteArray> records = readAll(work.filePath("debuglog.txt")).split('\n');
        QVERIFY(records.size() >= 3);
        // The split leaves the last record line third from the end, before its empty line and the
        // piece after the final LF.
        const QString last = QString::fromUtf8(records.at(records.size() - 3));
        // Only the start is matched, because the child's file and function text is not fixed.
        QVERIFY2(QRegularExpression(QLatin1Char('^') + timeStamp + QRegularExpression::escape(lastBody)).match(last).hasMatch(),
                 qPrintable(last));
    }
};

int main(int argc, char** argv)
{
    // Checked before QCoreApplication is built, so child modes run with no application object at
    // all.
    const QByteArray child = qgetenv("DEBUGLOG_CHILD");
    if (!child.isEmpty())
        return runChild(child);
    QCoreApplication app(argc, argv);
    TestDebugLog test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_debuglog.moc"
