// The controller's message catalogue: which messages may be sent, their
// lengths and flags, the opening messages, the idle poll and parameter writes.

#include "protocol/c_317_04_092_qvl_cmdhandler.h"

#include <QStringList>
#include <QtTest>

namespace {

// Debug lines written while a test runs.
QStringList captured;

// Records each Qt log line's text into captured, ignoring its type and context. It is installed
// only while a MessageCapture exists.
void captureMessages(QtMsgType, const QMessageLogContext&, const QString& text)
{
    captured.append(text);
}

// Construction empties captured and installs captureMessages; destruction restores the previous
// handler. Lines logged outside this scope are therefore not recorded.
class MessageCapture
{
public:
    MessageCapture()
    {
        captured.clear();
        // qInstallMessageHandler returns the handler it replaces. Keeping it lets the destructor
        // put back whatever handler was active before.
        previous = qInstallMessageHandler(captureMessages);
    }
    ~MessageCapture() { qInstallMessageHandler(previous); }

private:
    QtMessageHandler previous;
};

// Written into the length byte before each call, so a test can tell a length the handler left
// alone from one it set.
constexpr int Untouched = 0x5A;

} // namespace

class TestCmdHandler : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a message type and operation byte, the expected length and flags, the return
    // value, and the single debug line expected (empty for none). Refused rows expect -1 with the
    // length still Untouched.
    void prcCmdToDevice_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("operation");
        QTest::addColumn<int>("length");  // Untouched: the length byte stays as it was
        QTest::addColumn<uint>("flags");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("trace");

        QTest::newRow("ID_VERSION") << 1 << 0 << 10 << 0u << 0 << QString();
        QTest::newRow("ID_PARAM read") << 7 << 0 << 17 << 0u << 0 << QString();
        QTest::newRow("ID_PARAM write") << 7 << 1 << 17 << 0u << 2 << QString("PARAM_WRITE");
        QTest::newRow("ID_PARAM read all") << 7 << 2 << 17 << 0u << 0 << QString();
        QTest::newRow("ID_STATUS") << 8 << 0 << 10 << 0u << 0 << QString();
        // Only this row expects flags 1. Every other row expects the handler to overwrite the
        // all-ones starting value with 0.
        QTest::newRow("ID_STM_PROG pauses") << 14 << 0 << 10 << 1u << 0 << QString();
        QTest::newRow("ID_COMMAND") << 16 << 0 << 12 << 0u << 0 << QString("ID_COMMAND: 0000");
        // Refused: no length is set, so a stale one can never go out.
        QTest::newRow("ID_PARAM operation 3") << 7 << 3 << Untouched << 0u << -1 << QString();
        QTest::newRow("ID_PARAM operation 255") << 7 << 255 << Untouched << 0u << -1 << QString();
        // The listed types, including values above 17, are refused.
        for (int type : {0, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 15, 17, 200, 255})
            QTest::newRow(qPrintable(QString("type %1 refused").arg(type)))
                << type << 0 << Untouched << 0u << -1 << QString();
    }

    void prcCmdToDevice()
    {
        QFETCH(int, type);
        QFETCH(int, operation);
        QFETCH(int, length);
        QFETCH(uint, flags);
        QFETCH(int, result);
        QFETCH(QString, trace);

        C_317_04_092_QVL_CmdHandler handler;
        MsgD_t m = makeMsgD(uint8_t(type));
        m.payload[2] = uint8_t(operation);
        m.length = Untouched;
        // All bits are set, so a handler that never writes the flags fails the comparison with the
        // row's value.
        uint32_t gotFlags = 0xFFFFFFFFu;
        int got;
        {
            // The capture scope closes before the checks, so only the handler's own lines are
            // compared, not QTest's output.
            MessageCapture capture;
            got = handler.PrcCmdToDevice(&m, &gotFlags);
        }
        QCOMPARE(got, result);
        QCOMPARE(int(m.length), length);
        QCOMPARE(uint(gotFlags), flags);
        // An empty trace means the handler must log nothing. Otherwise the log must be exactly one
        // line; on failure the captured lines, joined with '|', become the message.
        if (trace.isEmpty())
            QVERIFY2(captured.isEmpty(), qPrintable(captured.join('|')));
        else
            QCOMPARE(captured, QStringList{trace});
        // Only the length byte is the handler's business.
        QCOMPARE(int(m.type), type);
        QCOMPARE(int(m.payload[2]), operation);
    }

    void commandTraceShowsTheCode()
    {
        C_317_04_092_QVL_CmdHandler handler;
        MsgD_t m = makeMsgD(ID_COMMAND);
        // The command code goes little-endian into the first two payload bytes, so 0x0010 is
        // stored as 10 00. The trace must end with it as four hex digits.
        writeLe16(m.payload, 0x0010);
        uint32_t flags = 7;
        MessageCapture capture;
        QCOMPARE(handler.PrcCmdToDevice(&m, &flags), 0);
        QCOMPARE(captured.size(), 1);
        QVERIFY2(captured.first().endsWith("0010"), qPrintable(captured.first()));
        QCOMPARE(int(m.length), 12);
        QCOMPARE(flags, 0u);
    }

    void openingMessages()
    {
        C_317_04_092_QVL_CmdHandler handler;
        // The pre-filled lists check that GetInitMessages replaces their contents rather than
        // appending: two stale types and one stale payload must become exactly three new entries.
        QList<int> types{99, 98};
        QList<payload> payloads{payload{}};
        QCOMPARE(handler.GetInitMessages(&types, &payloads), 0);
        QCOMPARE(types, (QList<int>{ID_VERSION, ID_STATUS, ID_PARAM}));
        QCOMPARE(payloads.size(), 3);
        const payload zero{};
        QCOMPARE(payloads.at(0), zero);
        QCOMPARE(payloads.at(1), zero);
        // PARAM_READ: identifier 0, operation 0, the rest zero.
        QCOMPARE(payloads.at(2), zero);
        QCOMPARE(handler.GetPollType(), int(ID_STATUS));
    }

    void buildParamWrite_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("value");

        // The record used below: byte i holds 0x80 + i, except the two
        // 32-bit fields, which hold 10000 and -2.
        QTest::newRow("46") << 46 << 0x81;
        QTest::newRow("47") << 47 << 0x82;
        QTest::newRow("48") << 48 << 0x83;
        QTest::newRow("49 run speed") << 49 << 10000;
        QTest::newRow("50 acceleration") << 50 << -2;
        QTest::newRow("51") << 51 << 0x8C;
        QTest::newRow("52") << 52 << 0x8D;
        QTest::newRow("53") << 53 << 0x8E;
        QTest::newRow("54") << 54 << 0x8F;
        QTest::newRow("55 motor type") << 55 << 0x90;
        QTest::newRow("79") << 79 << 0x91;
        QTest::newRow("81") << 81 << 0x92;
        QTest::newRow("84") << 84 << 0x93;
        QTest::newRow("56 has no field") << 56 << 0;
        QTest::newRow("0 has no field") << 0 << 0;
        QTest::newRow("45 has no field") << 45 << 0;
    }

    void buildParamWrite()
    {
        QFETCH(int, id);
        QFETCH(int, value);

        param_t p{};
        for (int i = 0; i < 20; ++i)
            p.bytes[i] = uint8_t(0x80 + i);
        // 10000 is 0x2710, stored little-endian as 10 27 00 00 in bytes 4..7. Bytes 8..11 hold -2.
        // So id 49 reads 10000, id 50 reads -2, and id 51 reads byte 12 (0x8C).
        const uint8_t speed[4] = {0x10, 0x27, 0x00, 0x00};
        std::memcpy(p.bytes + 4, speed, 4);
        writeLe32(p.bytes + 8, uint32_t(-2));

        C_317_04_092_QVL_CmdHandler handler;
        // Starting from type 0 shows that BuildParamWrite sets the type itself.
        MsgD_t m = makeMsgD(0);
        QCOMPARE(handler.BuildParamWrite(id, p, &m), value);
        QCOMPARE(int(m.type), int(ID_PARAM));
        QCOMPARE(int(m.payload[0]), 0);
        QCOMPARE(int(m.payload[1]), id);
        QCOMPARE(int(m.payload[2]), int(PARAM_WRITE));
        // The value is read as a signed little-endian 32-bit number from payload bytes 3..6, so -2
        // compares as -2. Ids without a field expect 0.
        QCOMPARE(readLeS32(m.payload + 3), value);

        // And framed, it is a 17-byte write.
        uint32_t flags = 0;
        // A built write passes through the same PrcCmdToDevice path as the "ID_PARAM write" row
        // and must return 2.
        QCOMPARE(handler.PrcCmdToDevice(&m, &flags), 2);
        QCOMPARE(int(m.length), 17);
    }

    void buildParamReadAll()
    {
        C_317_04_092_QVL_CmdHandler handler;
        MsgD_t m = makeMsgD(ID_STATUS);
        // Filling the first seven bytes with 0xEE shows BuildParamReadAll overwrites the
        // identifier, operation and value bytes, not just the type.
        std::memset(m.payload, 0xEE, 7);
        handler.BuildParamReadAll(&m);
        QCOMPARE(int(m.type), int(ID_PARAM));
        QCOMPARE(int(m.payload[0]), 0);
        QCOMPARE(int(m.payload[1]), 0);
        QCOMPARE(int(m.payload[2]), int(PARAM_READ_ALL));
        QCOMPARE(readLeS32(m.payload + 3), 0);
    }
};

// The test runs its slots without creating a QApplication.
QTEST_APPLESS_MAIN(TestCmdHandler)
#include "test_cmdhandler.moc"
