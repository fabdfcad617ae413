// The status history and the CSV recording: pure, no window.

#include "console/statusrecording.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Raw inputs for one record; the volts are plain doubles that recordOf turns into the fixed-point
// battery layout, and the other members are written as they are.
struct Fields {
    int speed = 0;
    int current = 0;
    double rxVolts = 0;
    double txVolts = 0;
    int pot = 0;
    uint16_t focus = 0, iris = 0, zoom = 0;
    uint8_t source = 0, motorByte = 0, flags = 0;
};

// Writes each Fields member at its offset in a zeroed record, so any field Fields lacks stays
// zero; negative volts keep their two's-complement pattern.
StatusRecord recordOf(const Fields& f)
{
    uint8_t b[STATUS_RECORD_SIZE] = {};
    writeLe32(b + ST_SPEED, uint32_t(f.speed));
    writeLe32(b + ST_CURRENT, uint32_t(f.current));
    writeLe32(b + ST_BATTERY_RX, uint32_t(int32_t(f.rxVolts * 65536.0)));
    writeLe32(b + ST_BATTERY_TX, uint32_t(int32_t(f.txVolts * 65536.0)));
    writeLe32(b + ST_POT, uint32_t(f.pot));
    writeLe16(b + ST_FOCUS, f.focus);
    writeLe16(b + ST_IRIS, f.iris);
    writeLe16(b + ST_ZOOM, f.zoom);
    b[ST_SOURCE] = f.source;
    b[ST_MOTOR] = f.motorByte;
    b[ST_FLAGS] = f.flags;
    return StatusRecord(b, STATUS_RECORD_SIZE);
}

// A record with only the speed set, for the recording test that follows a single column.
StatusRecord speedRecord(int speed)
{
    Fields f;
    f.speed = speed;
    return recordOf(f);
}

} // namespace
// Placed at global scope, where the macro must stand, so Fields can travel in a QTest data column.
Q_DECLARE_METATYPE(Fields)
namespace {

// Returns an empty list if the file cannot be opened; SkipEmptyParts drops the empty piece after
// the final newline, so the count equals the number of lines written.
QStringList fileLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestStatusRecording : public QObject
{
    Q_OBJECT

private slots:
    // Each record becomes one CSV row with the values the panel shows.
    void rowOfRecord_data()
    {
        QTest::addColumn<Fields>("fields");
        QTest::addColumn<QString>("row");
        auto row = [](const char* name, Fields f, const char* text) {
            QTest::newRow(name) << f << QString::fromLatin1(text);
        };
        Fields a;
        a.speed = -1500; a.current = 320; a.rxVolts = 12.5; a.txVolts = -7.25; a.pot = 42;
        a.focus = 32768; a.iris = 65535; a.zoom = 0; a.source = 0; a.motorByte = 1;
        // Columns follow the CSV header: time, speed and current as magnitudes, both batteries as
        // two-decimal magnitudes, the signed knob, positions in percent, the raw source number and
        // 0 or 1 for the motor. Time 1.5 prints as 1.500.
        row("slave with motor, negative speed and battery", a, "1.500,1500,320,12.50,7.25,42,50,99,0,0,1");
        Fields b;
        b.current = -40; b.source = 1; b.flags = 0x02; b.pot = -3;
        // Source 1 takes motor presence from flag bit 1 here, with the motor byte left at zero.
        row("master, motor from the flags", b, "1.500,0,40,0.00,0.00,-3,0,0,0,1,1");
        Fields c;
        c.source = 5; c.motorByte = 0;
        row("unknown source, no motor", c, "1.500,0,0,0.00,0.00,0,0,0,0,5,0");
    }
    void rowOfRecord()
    {
        QFETCH(Fields, fields);
        QFETCH(QString, row);
        // sampleOf decodes the record together with its time, and rowLine formats that sample, so
        // one comparison checks both steps.
        QCOMPARE(StatusCsvWriter::rowLine(StatusRecorder::sampleOf(recordOf(fields), 1.5)), row);
    }

    void historyKeepsOrderAndStaysBounded()
    {
        // Capacity 4: after ten appends only seconds 6 to 9 remain, oldest first.
        StatusHistory history(4);
        for (int i = 0; i < 10; ++i) {
            StatusSample s;
            s.seconds = i;
            history.append(s);
            QVERIFY(history.size() <= 4);
        }
        QCOMPARE(history.size(), 4);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(history.at(i).seconds, double(6 + i));
        // lowerBound returns the first index whose time is not below the value: 7.5 lands on 8.0
        // at index 2, a value before the oldest gives 0, and one after the newest gives size().
        QCOMPARE(history.lowerBound(7.5), 2);
        QCOMPARE(history.lowerBound(0), 0);
        QCOMPARE(history.lowerBound(100), 4);
    }

    // One header line, then one row per record while the file is open; the
    // file's time starts at its first row and rows are on disk without a close.
    void csvHoldsOneRowPerRecord()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = StatusCsvWriter::defaultFileName(dir.path(), QDateTime(QDate(2026, 12, 12), QTime(23, 5, 9)), QStringLiteral("csv"));
        // The name is the prefix, the date as yyyyMMdd and the time as HHmmss, then the given
        // extension.
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("quorvel-status-20261212-230509.csv"));

        StatusRecorder recorder(100);
        recorder.add(speedRecord(1), 0.5);  // before recording: history only
        QVERIFY(recorder.csv().open(path));
        // Times in the file count from its first row: 2.0 becomes 0.000 and 2.25 becomes 0.250.
        recorder.add(speedRecord(-200), 2.0);
        recorder.add(speedRecord(300), 2.25);
        const QStringList lines = fileLines(path);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QStringLiteral("time_s,speed_rpm,current,battery_rx_V,battery_tx_V,knob,focus_pct,iris_pct,zoom_pct,source,motor_present"));
        QCOMPARE(lines[1], QStringLiteral("0.000,200,0,0.00,0.00,0,0,0,0,0,0"));
        QCOMPARE(lines[2], QStringLiteral("0.250,300,0,0.00,0.00,0,0,0,0,0,0"));
        recorder.csv().close();
        // After close a record reaches the history only: the file keeps three lines, while the
        // history holds all four records, the one from before recording included.
        recorder.add(speedRecord(4), 3.0);
        QCOMPARE(fileLines(path).size(), 3);
        QCOMPARE(recorder.history().size(), 4);
    }

    void labelsCarryUnits()
    {
        QCOMPARE(statusChannelLabel(StatusChannel::Speed), QStringLiteral("Speed (rpm)"));
        QCOMPARE(statusChannelLabel(StatusChannel::BatteryRx), QStringLiteral("Battery Rx (V)"));
        QCOMPARE(statusChannelLabel(StatusChannel::Knob), QStringLiteral("Knob"));
        // Each channel's info entry names that same channel, so the table is indexed in enum
        // order.
        for (int i = 0; i < STATUS_CHANNEL_COUNT; ++i)
            QCOMPARE(int(statusChannelInfo(StatusChannel(i)).channel), i);
    }
};

QTEST_GUILESS_MAIN(TestStatusRecording)
#include "test_statusrecording.moc"
