// Parameter backup before a firmware download: the file holds the last
// image the unit reported, readable and raw; without an image no file at all.

#include "firmware/paramsbackup.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

param_t sampleImage()
{
    param_t p;
    // Zeroing the whole image first fixes every byte not set below, which keeps the raw dump in
    // the file fixed.
    std::memset(&p, 0, sizeof p);
    p.bytes[PB_KIND] = 2;
    p.bytes[PB_SLEEP_DELAY] = 12;
    p.bytes[PB_SHUTDOWN_DELAY] = 200;
    p.bytes[PB_INIT_CURRENT] = 55;
    // The run speed has its high bit set, so the file must print it as the unsigned 4294967280.
    writeLe32(p.bytes + PB_RUN_SPEED, 0xFFFFFFF0u);  // shown unsigned
    writeLe32(p.bytes + PB_RUN_ACCEL, 12000);
    p.bytes[PB_MOTOR_TYPE] = 0;
    p.bytes[PB_RUNNING_MOTOR] = 4;
    p.bytes[PB_ENCODER] = 1;
    p.bytes[PB_DIRECTION] = 1;
    // This manufacturer code has no name, and the file must say so.
    p.bytes[PB_MOTOR_MANUF] = 9;
    p.bytes[PB_EXT_AXES] = 5;
    p.bytes[PB_BUZZER] = 1;
    p.bytes[PB_EXT_LENS] = 1;
    return p;
}

// A fixed time makes both the file name and the timestamp written inside the file predictable.
const QDateTime kWhen(QDate(2024, 6, 1), QTime(13, 45, 7));

QString readText(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as an empty string, so the content checks fail instead of
    // the test stopping.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QStringList backupFiles()
{
    // Without a folder argument, backups land in the current directory, so file names are matched
    // there and sorted by name.
    return QDir::current().entryList({QStringLiteral("param_backup_*")}, QDir::Files, QDir::Name);
}

void clearBackups()
{
    for (const QString& name : backupFiles())
        QFile::remove(name);
}

}  // namespace

class TestParamsBackup : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs init before each test function and each data row, so files left by earlier runs
    // are never counted.
    void init() { clearBackups(); }

    void noImageWritesNoFile_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("nothing received (all zero)") << 0;
        QTest::newRow("write acknowledgement") << 4;
        QTest::newRow("unknown kind") << 3;
    }
    void noImageWritesNoFile()
    {
        QFETCH(int, kind);
        param_t p = sampleImage();
        // Kind 0 clears the whole image first, while the other two rows change only the kind byte
        // of a full sample image.
        if (kind == 0)
            std::memset(&p, 0, sizeof p);
        p.bytes[PB_KIND] = uint8_t(kind);
        const ParamsBackupResult r = ParamsBackup::write(p, kWhen);
        // No file is written for these kinds, but the log text still reports the outcome.
        QCOMPARE(r.status, ParamsBackupResult::Status::NoImage);
        QVERIFY(r.fileName.isEmpty());
        QVERIFY(!r.logText.isEmpty());
        QVERIFY(backupFiles().isEmpty());
    }

    void fileHoldsTheImage_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("value");
        QTest::newRow("sleep") << 46 << "12 sec";
        QTest::newRow("shutdown") << 47 << "200 min";
        QTest::newRow("current") << 48 << "55 %";
        QTest::newRow("speed, unsigned") << 49 << "4294967280 rpm";
        QTest::newRow("acceleration") << 50 << "12000 rpm/s";
        QTest::newRow("motor type") << 51 << "0 (Faulhaber 2342)";
        QTest::newRow("running motor") << 52 << "4 (Maxon DCX22S)";
        QTest::newRow("encoder") << 53 << "1 (256)";
        QTest::newRow("direction") << 54 << "1";
        QTest::newRow("manufacturer, unknown") << 55 << "9 (unknown code)";
        QTest::newRow("axes") << 79 << "5 (focus, zoom)";
        QTest::newRow("buzzer") << 81 << "1 (on)";
        QTest::newRow("lens") << 84 << "1 (Canon)";
    }
    void fileHoldsTheImage()
    {
        QFETCH(int, id);
        QFETCH(QString, value);
        const ParamsBackupResult r = ParamsBackup::write(sampleImage(), kWhen);
        QCOMPARE(r.status, ParamsBackupResult::Status::Written);
        // The name is built from kWhen's date and time, and the log text mentions it.
        QCOMPARE(r.fileName, QStringLiteral("param_backup_20240601_134507.txt"));
        QVERIFY(r.logText.contains(r.fileName));
        QCOMPARE(backupFiles(), QStringList{r.fileName});

        const QString text = readText(r.fileName);
        // The pattern matches a line that starts with the identifier and two spaces, then a name,
        // then a gap of two or more spaces. The rest of the line is captured as the value. The
        // lazy .*? makes the capture start after the first such gap, so row 55 captures "9
        // (unknown code)".
        const QRegularExpression row(QStringLiteral("^%1  \\S.*? {2,}(.*)$").arg(id),
                                     QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = row.match(text);
        QVERIFY2(m.hasMatch(), qPrintable(text));
        QCOMPARE(m.captured(1), value);
        // Besides the readable rows, the file must carry the image's raw bytes as one hex line.
        QVERIFY(text.contains(QStringLiteral("02 0c c8 37 f0 ff ff ff e0 2e 00 00 00 04 01 01 09 05 01 01")));
        QVERIFY(text.contains(QStringLiteral("2024-06-01T13:45:07")));
    }

    void everyParameterIsListed()
    {
        const QString text = ParamsBackup::formatText(sampleImage(), kWhen);
        // The listed identifiers are the same thirteen as in fileHoldsTheImage_data.
        for (int id : {46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 79, 81, 84})
            QVERIFY2(text.contains(QRegularExpression(QStringLiteral("^%1  \\S").arg(id),
                                                      QRegularExpression::MultilineOption)),
                     qPrintable(QString::number(id)));
    }

    void secondBackupInTheSameSecondKeepsTheFirst()
    {
        const ParamsBackupResult first = ParamsBackup::write(sampleImage(), kWhen);
        const QString firstText = readText(first.fileName);
        param_t other = sampleImage();
        other.bytes[PB_SLEEP_DELAY] = 99;
        // A second backup with the same time must get a different name and leave the first file's
        // text unchanged.
        const ParamsBackupResult second = ParamsBackup::write(other, kWhen);
        QCOMPARE(second.status, ParamsBackupResult::Status::Written);
        QVERIFY(second.fileName != first.fileName);
        QCOMPARE(backupFiles().size(), 2);
        QCOMPARE(readText(first.fileName), firstText);
        QVERIFY(readText(second.fileName).contains(QStringLiteral("99 sec")));
    }

    void unwritableFolderIsReported()
    {
        const QString missing = QDir::current().filePath(QStringLiteral("no such folder"));
        // The third argument names a folder that does not exist. The write must fail, report the
        // failure, return no file name and not create the folder.
        const ParamsBackupResult r = ParamsBackup::write(sampleImage(), kWhen, missing);
        QCOMPARE(r.status, ParamsBackupResult::Status::WriteFailed);
        QVERIFY(r.fileName.isEmpty());
        QVERIFY(r.logText.contains(QStringLiteral("could not be written")));
        QVERIFY(!QFileInfo::exists(missing));
    }
};

// QTEST_GUILESS_MAIN runs the slots under a core application without widgets.
QTEST_GUILESS_MAIN(TestParamsBackup)
#include "test_paramsbackup.moc"
