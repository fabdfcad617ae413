// Firmware version text and the copy of the version record.

#include "console/versiontext.h"

#include <QtTest>
#include <climits>

using Fields = QVector<int>;
// Registered so QVector<int> can be a QTest data column.
Q_DECLARE_METATYPE(Fields)

class TestVersionText : public QObject
{
    Q_OBJECT

private slots:
    void text_data()
    {
        QTest::addColumn<Fields>("fields");
        QTest::addColumn<QString>("text");
        // Worked example: field 1 pads to three digits (001), field 2 to two (02), field 3 to five
        // (00345), and field 5 value 2 gives the letter B; zero fields 0, 4, 6 and 7 add nothing.
        QTest::newRow("release B") << Fields{0, 1, 2, 345, 0, 2, 0, 0} << "001:02 00345B";
        QTest::newRow("patch 3") << Fields{0, 1, 2, 345, 0, 2, 0, 3} << "001:02 00345PB3";
        // Nonzero fields 0 and 4 add "7/" and "/9 "; nonzero field 7 adds "P" before the letter
        // and its value after it, followed by field 6: "PA" then 2 then 4.
        QTest::newRow("every field") << Fields{7, 1, 2, 345, 9, 1, 4, 2} << "7/001:02 00345/9 PA24";
        QTest::newRow("build suffix") << Fields{0, 12, 34, 56789, 0, 3, 11, 0} << "012:34 56789C11";
        QTest::newRow("field 5 zero gives @") << Fields{0, 0, 0, 0, 0, 0, 0, 0} << "000:00 00000@";
        QTest::newRow("wide numbers") << Fields{0, 1234, 567, 1234567, 0, 26, 0, 0}
                                      << "1234:567 1234567Z";
        QTest::newRow("negative fields") << Fields{-1, -2, 3, 4, -5, 1, -6, -7}
                                         << "-1/-02:03 00004/-5 PA-7-6";
        // A corrupt letter code shows "?", never a control character or a NUL.
        QTest::newRow("letter code 0") << Fields{0, 1, 2, 3, 0, -64, 0, 0} << "001:02 00003?";
        QTest::newRow("letter code 127") << Fields{0, 1, 2, 3, 0, 63, 0, 0} << "001:02 00003?";
        QTest::newRow("letter code overflow")
            << Fields{0, 1, 2, 3, 0, INT_MAX, 0, 0} << "001:02 00003?";
        QTest::newRow("extremes") << Fields{INT_MIN, INT_MIN, 0, 0, 0, 1, 0, 0}
                                  << "-2147483648/-2147483648:00 00000A";
    }
    void text()
    {
        QFETCH(Fields, fields);
        QFETCH(QString, text);
        // Guards the table: every row must give exactly VERSION_FIELD_COUNT values.
        QCOMPARE(fields.size(), VERSION_FIELD_COUNT);
        int32_t raw[VERSION_FIELD_COUNT];
        for (int i = 0; i < VERSION_FIELD_COUNT; ++i)
            raw[i] = fields.at(i);
        QCOMPARE(firmwareVersionText(raw), text);
    }

    // The record holds eight fields: the copy takes 32 bytes and writes
    // nothing past them, whatever the frame carries.
    void copyTakesThirtyTwoBytes()
    {
        // Every byte starts as 0x5A, and the length allows 64 payload bytes, more than the 32 the
        // record needs.
        MsgU_t msg;
        std::memset(&msg, 0x5A, sizeof msg);
        msg.type = ID_VERSION;
        msg.length = FRAME_HEADER_SIZE + 64;
        const int32_t sent[VERSION_FIELD_COUNT] = {0, 1, 2, 345, 0, 2, 0, 3};
        for (int i = 0; i < VERSION_FIELD_COUNT; ++i)
            writeLe32(msg.payload + 4 * i, uint32_t(sent[i]));

        // The guard sits directly after the fields, so any write past the eight fields lands in it
        // and changes its 0x11 fill.
        struct {
            int32_t fields[VERSION_FIELD_COUNT];
            int32_t guard[8];
        } target;
        std::memset(&target, 0x11, sizeof target);
        copyVersionRecord(target.fields, msg);
        for (int i = 0; i < VERSION_FIELD_COUNT; ++i)
            QCOMPARE(target.fields[i], sent[i]);
        for (const int32_t g : target.guard)
            QCOMPARE(g, int32_t(0x11111111));
        QCOMPARE(firmwareVersionText(target.fields), QString("001:02 00345PB3"));
    }

    // A short reply fills the missing fields with zero, not with left-overs.
    void shortReplyReadsZeroPastItsEnd()
    {
        // Filled with 0x5A so that leftover bytes would show up in the copied fields.
        MsgU_t msg;
        std::memset(&msg, 0x5A, sizeof msg);
        msg.type = ID_VERSION;
        msg.length = FRAME_HEADER_SIZE + 14;  // fields 0..2 and half of field 3
        for (int i = 0; i < 3; ++i)
            writeLe32(msg.payload + 4 * i, uint32_t(i + 1));
        int32_t fields[VERSION_FIELD_COUNT];
        copyVersionRecord(fields, msg);
        QCOMPARE(fields[0], 1);
        QCOMPARE(fields[1], 2);
        QCOMPARE(fields[2], 3);
        // Field 3 takes the two 0x5A bytes that fall inside the length as its low half and zero
        // for the rest, giving 0x5A5A in little-endian order.
        QCOMPARE(fields[3], int32_t(0x5A5A));
        for (int i = 4; i < VERSION_FIELD_COUNT; ++i)
            QCOMPARE(fields[i], 0);

        // A length of zero leaves no payload at all, so every field reads as zero.
        msg.length = 0;
        copyVersionRecord(fields, msg);
        for (const int32_t f : fields)
            QCOMPARE(f, 0);
    }
};

QTEST_GUILESS_MAIN(TestVersionText)
#include "test_versiontext.moc"
