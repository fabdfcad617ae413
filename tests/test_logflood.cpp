// A flood of bad frames through the real receive path: a peer on a
// pseudo-terminal sends the frame magic without end while the serial channel
// reports to the session log and the diagnostic log. What reaches the files
// must stay bounded, and every report must be written or counted.

#include "app/debuglog.h"
#include "app/sessionlog.h"
#include "link/vcom.h"
#include "ptypair.h"
#include "settings/settingsmanager.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reports a session-log file stands for: each record once, each summary
// the records it counts.
struct Tally
{
    int records = 0;  // lines written
    int counted = 0;  // reports they stand for
};

Tally tallyOf(const QByteArray& content, const QString& source)
{
    static const QRegularExpression repeats(QStringLiteral("^Previous (?:(\\d+) records|record) repeated (\\d+) more times?$"));
    static const QRegularExpression dropped(QStringLiteral("^(\\d+) more records? from this source line not written"));
    Tally tally;
    const QList<QByteArray> lines = content.split('\n');
    for (const QByteArray& raw : lines) {
        const QStringList fields = QString::fromUtf8(raw).remove(QLatin1Char('\r')).split(QLatin1Char(';'));
        if (fields.size() != 5 || fields.at(2) != source)
            continue;
        ++tally.records;
        const QString text = fields.at(4);
        QRegularExpressionMatch m = repeats.match(text);
        if (m.hasMatch()) {
            const int group = m.captured(1).isEmpty() ? 1 : m.captured(1).toInt();
            tally.counted += group * m.captured(2).toInt();
            continue;
        }
        m = dropped.match(text);
        tally.counted += m.hasMatch() ? m.captured(1).toInt() : 1;
    }
    return tally;
}

} // namespace

class TestLogFlood : public QObject
{
    Q_OBJECT

private slots:
    void magicFloodWritesBoundedLogs()
    {
        QFile::remove(QStringLiteral("logg.txt"));
        QFile::remove(QStringLiteral("debuglog.txt"));
        const QtMessageHandler previous = qInstallMessageHandler(debugMessageHandler);

        SettingsManager settings;
        settings.SetValue("StartWindow", "Offline", "0");
        PtyPair pty;
        QVERIFY(pty.IsOk());
        int reports = 0;
        {
            SessionLog log(QStringLiteral("logg.txt"));
            VCom vcom(&settings, [] { return QStringList(); });
            QObject::connect(&vcom, &VCom::sig_Log, [&](const QString& text, int line, const QString& file) {
                ++reports;
                log.logEntry(text, line, file);
            });
            QVERIFY(vcom.OpenPort(pty.SlavePath()));

            std::atomic<bool> stop{false};
            std::atomic<bool> done{false};
            std::thread peer([&] {
                const QByteArray magic = QByteArray::fromHex("00010006").repeated(64);
                // Never blocks on a full line, so it ends as soon as it is told.
                while (!stop.load()) {
                    if (pty.UnreadBySlave() < 4096)
                        pty.Write(magic);
                    else
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                done = true;
            });
            // Far more reports than the logs may write in one spell.
            QTRY_VERIFY_WITH_TIMEOUT(reports >= 4 * SessionLog::CapPerSpell + 2 * DebugLog::CapPerSpell, 120000);
            stop = true;
            // The channel goes on reading, so a write in progress completes.
            QTRY_VERIFY_WITH_TIMEOUT(done.load(), 30000);
            peer.join();
            vcom.ClosePort();
        }
        debugLogFlush();
        qInstallMessageHandler(previous);

        const Tally tally = tallyOf(readAll(QStringLiteral("logg.txt")), QStringLiteral("vcom.cpp"));
        QVERIFY2(tally.records <= 2 * SessionLog::CapPerSpell,
                 qPrintable(QStringLiteral("%1 records written for %2 reports").arg(tally.records).arg(reports)));
        QCOMPARE(tally.counted, reports);

        // Two diagnostic lines per bad read, their hex text cut short: a few
        // hundred records of a few hundred bytes at most.
        const qint64 debugBytes = QFileInfo(QStringLiteral("debuglog.txt")).size();
        QVERIFY2(debugBytes > 0 && debugBytes < 3 * DebugLog::CapPerSpell * 400,
                 qPrintable(QStringLiteral("%1 bytes in the diagnostic log").arg(debugBytes)));
    }
};

QTEST_GUILESS_MAIN(TestLogFlood)
#include "test_logflood.moc"
