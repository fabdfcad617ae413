// Wire frame: CRC-16/ARC, encoding with the message counter, the frame test
// and the little-endian record layouts.

#include "link/frame.h"
#include "link/msgtypes.h"

#include <QMetaType>
#include <QtTest>

#include <vector>

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so the expected frames below can
// be spaced by field.
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

MsgD_t statusRequest()
{
    // Length 10 is the smallest length the encoder accepts, so this status request is a header
    // with no payload.
    MsgD_t m = makeMsgD(ID_STATUS);
    m.length = 10;
    return m;
}

} // namespace

class TestFrame : public QObject
{
    Q_OBJECT

private slots:
    void crcCheckValue()
    {
        const QByteArray digits("123456789");
        // "123456789" is the standard check input for CRC-16/ARC, whose check value is 0xBB3D.
        QCOMPARE(crc16Arc(reinterpret_cast<const uint8_t*>(digits.constData()), digits.size()),
                 uint16_t(0xBB3D));
        // Empty input returns the initial value 0 untouched.
        QCOMPARE(crc16Arc(nullptr, 0), uint16_t(0));
    }

    // Four bytes go in one step: every length, so every remainder, must give
    // what the bit-by-bit definition gives.
    void crcMatchesBitwiseDefinitionForEveryLength()
    {
        std::vector<uint8_t> bytes(255);
        // A linear congruential step with a fixed seed gives the same pseudo-random bytes on every
        // run; bits 16 to 23 of the state become each byte.
        uint32_t x = 12345;
        for (uint8_t& b : bytes) {
            x = x * 1103515245u + 12345u;
            b = uint8_t(x >> 16);
        }
        // Lengths 0 to 255 cover every remainder modulo 4 many times over.
        for (int length = 0; length <= int(bytes.size()); ++length) {
            uint16_t bitwise = 0;
            for (int i = 0; i < length; ++i) {
                // Reference CRC: init 0, each byte XORed in low first, then eight shifts with the
                // reflected polynomial 0xA001.
                bitwise ^= bytes[size_t(i)];
                for (int bit = 0; bit < 8; ++bit)
                    bitwise = (bitwise & 1) ? uint16_t((bitwise >> 1) ^ 0xA001) : uint16_t(bitwise >> 1);
            }
            QCOMPARE(crc16Arc(bytes.data(), length), bitwise);
        }
    }

    void encodesStatusRequest()
    {
        MsgD_t m = statusRequest();
        uint8_t counter = 0;
        const QByteArray frame = encodeFrame(m, counter);
        // Magic 00010006, type 08, length 0A, version 03, counter 02, then the CRC low byte first
        // (0x5D53).
        QCOMPARE(frame.toHex(' '), hex("0001000608 0A 03 02 53 5D").toHex(' '));
        // The counter advances by 2 before it is written, so a start of 0 puts 2 in the frame and
        // leaves 2 behind.
        QCOMPARE(counter, uint8_t(2));
    }

    void encodesParameterWrite()
    {
        MsgD_t m = makeMsgD(ID_PARAM);
        m.length = 17;
        m.payload[1] = 55;
        m.payload[2] = PARAM_WRITE;
        writeLe32(m.payload + 3, 3);
        uint8_t counter = 2;
        const QByteArray frame = encodeFrame(m, counter);
        // The payload starts at byte 10: payload[0] 00, 55 as 37, PARAM_WRITE as 01, then 3 as 03
        // 00 00 00; counter 2 became 04.
        QCOMPARE(frame.toHex(' '), hex("00010006 07 11 03 04 87 BF 00 37 01 03 00 00 00").toHex(' '));
        // The record itself carries the same header afterwards.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(m.bytes()), 17), frame);
    }

    void counterWrapsEveryHundredAndTwentyEightFrames()
    {
        uint8_t counter = 0;
        QList<int> carried;
        for (int i = 0; i < 129; ++i) {
            MsgD_t m = statusRequest();
            const QByteArray frame = encodeFrame(m, counter);
            QCOMPARE(frame.size(), 10);
            carried.append(uint8_t(frame.at(OFS_MCNT)));
        }
        // Step 2 each frame: frame 1 carries 2, frame 127 carries 254, frame 128 carries 256 mod
        // 256 = 0, frame 129 carries 2 again.
        QCOMPARE(carried.first(), 2);
        QCOMPARE(carried.at(126), 254);
        QCOMPARE(carried.at(127), 0);  // the 128th frame
        QCOMPARE(carried.at(128), 2);
    }

    void encoderRefusesLengthOutsideRecord_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("accepted");
        // Only lengths 10 to 64 are accepted; 9 is below the header and 65 lies past the bounds
        // this case probes.
        QTest::newRow("0") << 0 << false;
        QTest::newRow("9") << 9 << false;
        QTest::newRow("10") << 10 << true;
        QTest::newRow("64") << 64 << true;
        QTest::newRow("65") << 65 << false;
        QTest::newRow("255") << 255 << false;
    }

    void encoderRefusesLengthOutsideRecord()
    {
        QFETCH(int, length);
        QFETCH(bool, accepted);
        MsgD_t m = makeMsgD(ID_STATUS);
        m.length = uint8_t(length);
        uint8_t counter = 40;
        const QByteArray frame = encodeFrame(m, counter);
        // A refused record yields an empty frame and leaves the counter at 40; an accepted one
        // moves it to 42.
        QCOMPARE(frame.size(), accepted ? length : 0);
        QCOMPARE(counter, uint8_t(accepted ? 42 : 40));
    }

    void layoutsAreLittleEndian()
    {
        uint8_t b[4];
        writeLe32(b, 0x12345678u);
        QCOMPARE(QByteArray(reinterpret_cast<char*>(b), 4).toHex(), QByteArray("78563412"));
        QCOMPARE(readLe32(b), 0x12345678u);
        writeLe16(b, 0xBEEF);
        QCOMPARE(int(b[0]), 0xEF);
        QCOMPARE(readLe16(b), uint16_t(0xBEEF));
        const uint8_t minusTwo[4] = {0xFE, 0xFF, 0xFF, 0xFF};
        // FE FF FF FF read as a signed 32-bit value is two's complement -2.
        QCOMPARE(readLeS32(minusTwo), -2);

        param_t p{};
        p.setRunSpeed(10000);
        p.setRunAcceleration(-1);
        QCOMPARE(QByteArray(reinterpret_cast<char*>(p.bytes + PB_RUN_SPEED), 4).toHex(),
                 QByteArray("10270000"));
        QCOMPARE(QByteArray(reinterpret_cast<char*>(p.bytes + PB_RUN_ACCEL), 4).toHex(),
                 QByteArray("ffffffff"));
        QCOMPARE(p.runSpeed(), 10000);

        // The check sum sits low byte first at bytes 8 and 9.
        MsgD_t m = statusRequest();
        // Same status request as encodesStatusRequest, so the CRC bytes are again 53 then 5D.
        uint8_t counter = 0;
        encodeFrame(m, counter);
        QCOMPARE(int(m.crc[0]), 0x53);
        QCOMPARE(int(m.crc[1]), 0x5D);
    }

    void sealedFrameChecksOut()
    {
        // Sealing writes a CRC that the frame's own bytes reproduce.
        uint8_t frame[91] = {};
        frame[OFS_TYPE] = ID_STATUS;
        for (int i = OFS_PAYLOAD; i < 91; ++i)
            frame[i] = uint8_t(i * 7);
        sealFrame(frame, 91, 0x33);
        QCOMPARE(int(frame[OFS_LENGTH]), 91);
        QCOMPARE(int(frame[OFS_VERSION]), 3);
        QCOMPARE(int(frame[OFS_MCNT]), 0x33);
        const uint16_t stored = readLe16(frame + OFS_CRC);
        // The stored CRC equals the CRC over the frame with its CRC field zeroed, so the field is
        // cleared before recomputing.
        frame[OFS_CRC] = frame[OFS_CRC + 1] = 0;
        QCOMPARE(crc16Arc(frame, 91), stored);
    }

    void findMagic_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("index");
        QTest::newRow("at start") << hex("00010006080a") << 0 << 0;
        QTest::newRow("behind noise") << hex("ff0000010006") << 0 << 2;
        // The four magic bytes must be contiguous; absence or a cut-short magic yields -1.
        QTest::newRow("scattered bytes are no magic") << hex("00ff0100ff06") << 0 << -1;
        QTest::newRow("cut short") << hex("000100") << 0 << -1;
        // Starting at 1 skips the magic at 0 and finds the one at 4.
        QTest::newRow("second one") << hex("0001000600010006") << 1 << 4;
    }

    void findMagic()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, from);
        QFETCH(int, index);
        QCOMPARE(::findMagic(bytes, from), index);
    }

    void receivedRecordIsRegistered()
    {
        registerMessageTypes();
        const int id = QMetaType::type("MsgU_t");
        QVERIFY(id != QMetaType::UnknownType);
        QCOMPARE(QMetaType::sizeOf(id), 256);
        // A queued signal copies the record through the meta-type system.
        MsgU_t m{};
        m.mcnt = 9;
        m.payload[245] = 0x5A;
        // The round trip through QVariant copies the whole record, including a byte deep in the
        // payload.
        const QVariant v = QVariant::fromValue(m);
        QCOMPARE(int(v.value<MsgU_t>().payload[245]), 0x5A);
    }
};

// Runs the slots without creating an application object.
QTEST_APPLESS_MAIN(TestFrame)
#include "test_frame.moc"
