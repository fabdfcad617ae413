// Status record decoding and the texts of the status panel.

#include "console/statusrecord.h"

#include <QtTest>
#include <climits>

namespace {

// Builds a status record field by field.
struct RecordBuilder {
    // Zero-initialised, so every field a test does not set decodes as zero; the Tx/Rx checks and
    // the neighbouring-field checks rely on that.
    uint8_t bytes[STATUS_RECORD_SIZE] = {};

    // Sets a single byte, for the one-byte fields such as source, motor byte, flags, axes,
    // hardware revision and the identifier length.
    RecordBuilder& u8(int offset, uint8_t v)
    {
        bytes[offset] = v;
        return *this;
    }
    // Little-endian 16-bit field, the width the focus, iris and zoom positions use.
    RecordBuilder& le16(int offset, uint16_t v)
    {
        writeLe16(bytes + offset, v);
        return *this;
    }
    RecordBuilder& le32(int offset, uint32_t v)
    {
        writeLe32(bytes + offset, v);
        return *this;
    }
    // Built from two little-endian words, low word first, so the eight bytes run in ascending
    // significance: 1 << 32 lands as 00 00 00 00 01 00 00 00.
    RecordBuilder& le64(int offset, uint64_t v)
    {
        writeLe32(bytes + offset, uint32_t(v));
        writeLe32(bytes + offset + 4, uint32_t(v >> 32));
        return *this;
    }
    // Stops at the record's end, so a text longer than the space left is cut rather than written
    // past the array; the length byte is set separately with u8.
    RecordBuilder& text(int offset, const QByteArray& t)
    {
        for (int i = 0; i < t.size() && offset + i < STATUS_RECORD_SIZE; ++i)
            bytes[offset + i] = uint8_t(t.at(i));
        return *this;
    }
    StatusRecord record() const { return StatusRecord(bytes, STATUS_RECORD_SIZE); }
};

// Scales volts by 65536 into a signed 32-bit value, the layout the battery fields use, and keeps
// its bit pattern: 12.5 gives 819200 (0x000C8000) and -12.5 gives 0xFFF38000.
uint32_t fixed(double volts) { return uint32_t(int32_t(volts * 65536.0)); }

} // namespace

class TestStatusRecord : public QObject
{
    Q_OBJECT

private slots:
    // Speed and current share the rule: absolute value, "%i", in a wide type.
    void magnitudeTexts_data()
    {
        QTest::addColumn<int>("raw");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("bar");
        QTest::newRow("negative speed") << -1500 << "1500" << 1500.0;
        QTest::newRow("positive") << 1500 << "1500" << 1500.0;
        QTest::newRow("zero") << 0 << "0" << 0.0;
        // INT_MIN is the case that needs the wide type: its magnitude 2147483648 does not fit in
        // an int, yet both the text and the bar value must show it.
        QTest::newRow("most negative") << INT_MIN << "2147483648" << 2147483648.0;
        QTest::newRow("most positive") << INT_MAX << "2147483647" << 2147483647.0;
    }
    void magnitudeTexts()
    {
        QFETCH(int, raw);
        QFETCH(QString, text);
        QFETCH(double, bar);
        // One raw word goes into both fields, so each row checks the speed and current decoders
        // together; only speed has a bar value.
        const StatusRecord r =
            RecordBuilder().le32(ST_SPEED, uint32_t(raw)).le32(ST_CURRENT, uint32_t(raw)).record();
        QCOMPARE(r.speedText(), text);
        QCOMPARE(r.currentText(), text);
        QCOMPARE(r.speedBarValue(), bar);
    }

    void batteryVolts_data()
    {
        QTest::addColumn<uint>("raw");
        QTest::addColumn<QString>("text");
        // fixed(12.5) is 819200; divided by 65536 that is 12.5, printed with two decimals.
        QTest::newRow("12.5 V") << uint(fixed(12.5)) << "12.50";
        QTest::newRow("negative shows magnitude") << uint(fixed(-12.5)) << "12.50";
        QTest::newRow("zero") << 0u << "0.00";
        // 0x3FFFF is 262143, that is 3.99998 V, which two-decimal rounding turns into 4.00.
        QTest::newRow("rounds up") << 0x3FFFFu << "4.00";
        // 0x80000000 read as a signed value is -32768 V, shown as its magnitude.
        QTest::newRow("most negative") << 0x80000000u << "32768.00";
        // 0x7FFFFFFF is 32767.99998 V, which rounds to the same text as the most negative value.
        QTest::newRow("most positive") << 0x7FFFFFFFu << "32768.00";
    }
    void batteryVolts()
    {
        QFETCH(uint, raw);
        QFETCH(QString, text);
        // Tx and Rx must each read their own field.
        const StatusRecord tx = RecordBuilder().le32(ST_BATTERY_TX, raw).record();
        const StatusRecord rx = RecordBuilder().le32(ST_BATTERY_RX, raw).record();
        QCOMPARE(tx.batteryTxText(), text);
        // The field that was not written stays zero, so neither decoder reads the other's offset.
        QCOMPARE(tx.batteryRxText(), QString("0.00"));
        QCOMPARE(rx.batteryRxText(), text);
        QCOMPARE(rx.batteryTxText(), QString("0.00"));
    }

    void linkQuality_data()
    {
        QTest::addColumn<uint>("raw");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0u << "0";
        // The quality word is unsigned: with the top bit set it prints as 2147483648, not as a
        // negative number.
        QTest::newRow("top bit set") << 0x80000000u << "2147483648";
        QTest::newRow("max uint32") << 0xFFFFFFFFu << "4294967295";
    }
    void linkQuality()
    {
        QFETCH(uint, raw);
        QFETCH(QString, text);
        QCOMPARE(RecordBuilder().le32(ST_BT_QUALITY, raw).record().btQualityText(), text);
    }

    void potText_data()
    {
        QTest::addColumn<int>("raw");
        QTest::addColumn<QString>("text");
        // Minimum width of two digits: 5 is zero-padded, while wider and negative values print in
        // full.
        QTest::newRow("padded") << 5 << "05";
        QTest::newRow("wide") << 2048 << "2048";
        QTest::newRow("negative") << -3 << "-3";
        QTest::newRow("most negative") << INT_MIN << "-2147483648";
    }
    void potText()
    {
        QFETCH(int, raw);
        QFETCH(QString, text);
        QCOMPARE(RecordBuilder().le32(ST_POT, uint32_t(raw)).record().potText(), text);
    }

    void positions_data()
    {
        QTest::addColumn<int>("raw");
        QTest::addColumn<int>("percent");
        // The rows follow raw × 100 / 65536 rounded down: 32768 gives 50, 655 gives 65500/65536 =
        // 0, 656 gives 65600/65536 = 1, and 65535 stops at 99, never 100.
        QTest::newRow("half") << 32768 << 50;
        QTest::newRow("zero") << 0 << 0;
        QTest::newRow("just below 1") << 655 << 0;
        QTest::newRow("1") << 656 << 1;
        QTest::newRow("full scale") << 65535 << 99;
    }
    void positions()
    {
        QFETCH(int, raw);
        QFETCH(int, percent);
        const uint16_t v = uint16_t(raw);
        QCOMPARE(RecordBuilder().le16(ST_FOCUS, v).record().focusPercent(), percent);
        QCOMPARE(RecordBuilder().le16(ST_IRIS, v).record().irisPercent(), percent);
        QCOMPARE(RecordBuilder().le16(ST_ZOOM, v).record().zoomPercent(), percent);
        // Neighbouring fields stay untouched.
        const StatusRecord focusOnly = RecordBuilder().le16(ST_FOCUS, v).record();
        QCOMPARE(focusOnly.irisPercent(), 0);
        QCOMPARE(focusOnly.zoomPercent(), 0);
    }

    void sourceAndMotor_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("motorByte");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("motor");
        QTest::addColumn<bool>("external");
        // Source 1 is Master and takes motor presence from flag bits 0 and 1; any other source
        // reads the motor byte instead, and only 0 has a name. The external bits 0x04 and 0x08
        // count for every source.
        QTest::newRow("master, bit 0") << 1 << 0 << 0x01 << "Master" << true << false;
        QTest::newRow("master, bit 1") << 1 << 0 << 0x02 << "Master" << true << false;
        QTest::newRow("master ignores byte 22") << 1 << 1 << 0x00 << "Master" << false << false;
        QTest::newRow("master, external only") << 1 << 0 << 0x0C << "Master" << false << true;
        QTest::newRow("slave, byte 22") << 0 << 1 << 0x00 << "Slave" << true << false;
        QTest::newRow("slave ignores flags") << 0 << 0 << 0x03 << "Slave" << false << false;
        QTest::newRow("source 5 uses byte 22") << 5 << 7 << 0x00 << "?" << true << false;
        QTest::newRow("source 5, no motor") << 5 << 0 << 0x03 << "?" << false << false;
        QTest::newRow("external bit 4") << 0 << 0 << 0x04 << "Slave" << false << true;
        QTest::newRow("external bit 8") << 0 << 0 << 0x08 << "Slave" << false << true;
        QTest::newRow("other flag bits") << 255 << 0 << 0xF0 << "?" << false << false;
    }
    void sourceAndMotor()
    {
        QFETCH(int, source);
        QFETCH(int, motorByte);
        QFETCH(int, flags);
        QFETCH(QString, text);
        QFETCH(bool, motor);
        QFETCH(bool, external);
        const StatusRecord r = RecordBuilder()
                                   .u8(ST_SOURCE, uint8_t(source))
                                   .u8(ST_MOTOR, uint8_t(motorByte))
                                   .u8(ST_FLAGS, uint8_t(flags))
                                   .record();
        QCOMPARE(r.sourceText(), text);
        QCOMPARE(r.motorPresent(), motor);
        QCOMPARE(r.externalControl(), external);
        // externalControlBits keeps only the 0x0C bits of the flags, whatever else is set.
        QCOMPARE(r.externalControlBits(), uint8_t(flags & 0x0C));
    }

    void axesAndRevision()
    {
        // 0x05 sets bits 0 and 2: focus and zoom are selected, iris is not. Hardware revision 10
        // is enough for the external lens, while 9 is not.
        const StatusRecord r = RecordBuilder().u8(ST_AXES, 0x05).u8(ST_HW_REVISION, 10).record();
        QVERIFY(r.focusAxisSelected());
        QVERIFY(!r.irisAxisSelected());
        QVERIFY(r.zoomAxisSelected());
        QVERIFY(r.externalLensAvailable());
        QVERIFY(!RecordBuilder().u8(ST_HW_REVISION, 9).record().externalLensAvailable());
        // 0x02 alone selects only iris.
        const StatusRecord iris = RecordBuilder().u8(ST_AXES, 0x02).record();
        QVERIFY(!iris.focusAxisSelected() && iris.irisAxisSelected() && !iris.zoomAxisSelected());
    }

    void servoField_data()
    {
        QTest::addColumn<quint64>("raw");
        QTest::addColumn<double>("bar");
        QTest::newRow("small") << quint64(42) << 42.0;
        QTest::newRow("high word only") << (quint64(1) << 32) << 4294967296.0;
        // A double cannot hold 18446744073709551615 exactly, so both sides of the comparison
        // convert to 2^64.
        QTest::newRow("all ones") << ~quint64(0) << 18446744073709551615.0;
    }
    void servoField()
    {
        QFETCH(quint64, raw);
        QFETCH(double, bar);
        // le64 writes the low word first, and servo() must rebuild the whole 64-bit value, high
        // word included.
        const StatusRecord r = RecordBuilder().le64(ST_SERVO, raw).record();
        QCOMPARE(r.servo(), uint64_t(raw));
        QCOMPARE(r.servoBarValue(), bar);
        QCOMPARE(r.speed(), 0);  // the next field starts at 9
    }

    void rs232Identifier_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // Only the first length bytes count: 5 of "QV-17xyz" gives QV-17, and length 0 gives
        // nothing even with bytes stored.
        QTest::newRow("plain") << 5 << QByteArray("QV-17xyz") << QByteArray("QV-17") << "QV-17";
        QTest::newRow("empty") << 0 << QByteArray("QV") << QByteArray() << "";
        // Control bytes, 0x7F and above, and tab are shown as \xHH in upper-case hex, while
        // printable ASCII stays as is; rs232IdBytes keeps the raw bytes.
        QTest::newRow("control and high bytes")
            << 6 << QByteArray("A\x01\x7F\xC3Z\t", 6) << QByteArray("A\x01\x7F\xC3Z\t", 6)
            << "A\\x01\\x7F\\xC3Z\\x09";
        // A literal backslash is escaped too, so each \x sequence in the text stands for exactly
        // one byte.
        QTest::newRow("backslash escaped") << 3 << QByteArray("a\\b") << QByteArray("a\\b")
                                           << "a\\x5Cb";
        // Trailing NUL bytes are dropped from the text but kept in rs232IdBytes; a NUL between
        // other bytes is shown as \x00.
        QTest::newRow("NUL padding dropped") << 6 << QByteArray("AB\0\0\0\0", 6)
                                             << QByteArray("AB\0\0\0\0", 6) << "AB";
        QTest::newRow("inner NUL shown") << 4 << QByteArray("AB\0C", 4) << QByteArray("AB\0C", 4)
                                         << "AB\\x00C";
        // RS232_ID_MAX_LENGTH bytes fill the record to its end; lengths 46 and 255 claim more than
        // is there and are cut to the same bytes.
        const QByteArray full(RS232_ID_MAX_LENGTH, 'x');
        QTest::newRow("fills the record") << 45 << full << full << QString(full);
        QTest::newRow("one past the record") << 46 << full << full << QString(full);
        QTest::newRow("length 255") << 255 << full << full << QString(full);
    }
    void rs232Identifier()
    {
        QFETCH(int, length);
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        const StatusRecord r =
            RecordBuilder().u8(ST_RS232_LENGTH, uint8_t(length)).text(ST_RS232_TEXT, stored).record();
        QCOMPARE(r.rs232IdBytes(), bytes);
        QCOMPARE(r.rs232IdText(), text);
        // Whatever the length byte says, the identifier never reaches past the record's end.
        QVERIFY(r.rs232IdBytes().size() <= STATUS_RECORD_SIZE - ST_RS232_TEXT);
    }

    // A short frame never shows bytes of an earlier, longer one.
    void shortFrameReadsZeroPastItsEnd()
    {
        MsgU_t msg;
        std::memset(&msg, 0xAB, sizeof msg);  // left-overs of an earlier frame
        msg.type = ID_STATUS;
        // msg.length counts the header, so this frame carries 20 payload bytes; the speed lies
        // inside them, and every record byte after them must come out zero, not 0xAB.
        msg.length = FRAME_HEADER_SIZE + 20;
        writeLe32(msg.payload + ST_SPEED, uint32_t(-1500));
        const StatusRecord r = StatusRecord::fromMessage(msg);
        QCOMPARE(r.speedText(), QString("1500"));
        for (int i = 20; i < STATUS_RECORD_SIZE; ++i)
            QCOMPARE(r.byteAt(i), uint8_t(0));
        // Byte 0 lies inside the frame, so its 0xAB is real payload and is kept.
        QCOMPARE(r.byteAt(0), uint8_t(0xAB));

        msg.length = 255;  // longer than the record: only 81 bytes are taken
        const StatusRecord full = StatusRecord::fromMessage(msg);
        QCOMPARE(full.byteAt(STATUS_RECORD_SIZE - 1), uint8_t(0xAB));
        QCOMPARE(full.byteAt(STATUS_RECORD_SIZE), uint8_t(0));  // outside: no read

        msg.length = 3;  // shorter than a header: an empty record
        // Compared with a default-constructed record, so such a frame decodes exactly like no data
        // at all.
        QCOMPARE(StatusRecord::fromMessage(msg), StatusRecord());
    }
};

// Creates only a core application, since the record code needs no window.
QTEST_GUILESS_MAIN(TestStatusRecord)
#include "test_statusrecord.moc"
