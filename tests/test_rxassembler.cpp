// Receive assembly and acceptance without a thread: frames through the
// serial ring and through USB reads, the counter rules and the mends (one
// frame per step, zeroed record, fresh state for a new connection).

#include "link/frame.h"
#include "link/rxring.h"
#include "protocol/rxassembler.h"

#include <QtTest>

namespace {

using Acceptance = RxAssembler::Acceptance;

QByteArray reply(uint8_t type, uint8_t mcnt, int length = 10, uint8_t fill = 0, uint8_t version = 3)
{
    // Every byte starts as fill; type, counter and length come from sealFrame and the version is
    // written last, after sealing.
    QByteArray f(length, char(fill));
    auto* p = reinterpret_cast<uint8_t*>(f.data());
    p[OFS_TYPE] = type;
    sealFrame(p, length, mcnt);
    p[OFS_VERSION] = version;
    return f;
}

const uint8_t* bytes(const QByteArray& a) { return reinterpret_cast<const uint8_t*>(a.constData()); }

// QVERIFY in a void helper returns only from push on failure, so the calling test goes on running.
void push(RxRing& ring, const QByteArray& a) { QVERIFY(ring.Push(bytes(a), a.size())); }

// Collects and accepts one frame from the ring; Dropped when none is complete.
Acceptance step(RxAssembler& rx, RxRing& ring)
{
    // A default Acceptance stands for Dropped, returned when the ring holds no whole frame.
    if (!rx.CollectFrom(ring))
        return Acceptance{};
    return rx.ProcessRxData();
}

QByteArray message(const RxAssembler& rx, int size)
{
    // Copies the first size bytes of the assembled message for comparison with the frame that was
    // sent.
    return QByteArray(reinterpret_cast<const char*>(rx.Message().bytes()), size);
}

} // namespace

// Needed for Outcome to serve as a QTest data column.
Q_DECLARE_METATYPE(Acceptance::Outcome)

class TestRxAssembler : public QObject
{
    Q_OBJECT

private slots:
    void counterRules_data()
    {
        QTest::addColumn<QList<int>>("before");  // counters accepted first
        QTest::addColumn<int>("mcnt");
        QTest::addColumn<Acceptance::Outcome>("outcome");
        QTest::addColumn<bool>("failure");

        // Counters step by two: 5 after 3 is clean, while 9 after 3 is flagged as a failure yet
        // still delivered.
        QTest::newRow("5 after 3") << QList<int>{3} << 5 << Acceptance::Delivered << false;
        QTest::newRow("9 after 3") << QList<int>{3} << 9 << Acceptance::Delivered << true;
        QTest::newRow("3 after 3") << QList<int>{3} << 3 << Acceptance::Duplicate << false;
        // A counter of 1 passes without failure after any value, and also as the first counter.
        QTest::newRow("1 after 77") << QList<int>{77} << 1 << Acceptance::Delivered << false;
        QTest::newRow("1 after 255") << QList<int>{255} << 1 << Acceptance::Delivered << false;
        // After 255 any counter passes without failure.
        QTest::newRow("anything after 255") << QList<int>{255} << 40 << Acceptance::Delivered << false;
        QTest::newRow("2 first") << QList<int>{} << 2 << Acceptance::Delivered << false;
        QTest::newRow("1 first") << QList<int>{} << 1 << Acceptance::Delivered << false;
        // The counter starts at 0, so a first reply counting 0 is taken as a duplicate.
        QTest::newRow("0 first equals the start value") << QList<int>{} << 0 << Acceptance::Duplicate << false;
        QTest::newRow("backwards") << QList<int>{9} << 7 << Acceptance::Delivered << true;
        // Compared as integers, so the wrap of an even counter is reported.
        QTest::newRow("0 after 254") << QList<int>{254} << 0 << Acceptance::Delivered << true;
        // 253 plus 2 is 255, a normal step.
        QTest::newRow("255 after 253") << QList<int>{253} << 255 << Acceptance::Delivered << false;
    }

    void counterRules()
    {
        QFETCH(QList<int>, before);
        QFETCH(int, mcnt);
        QFETCH(Acceptance::Outcome, outcome);
        QFETCH(bool, failure);

        RxAssembler rx;
        // Counters in before are accepted first to set the last counter.
        for (int c : before) {
            const QByteArray f = reply(ID_STATUS, uint8_t(c));
            QCOMPARE(rx.ProcessRxData(bytes(f), f.size()).outcome, Acceptance::Delivered);
        }
        // oldMcnt must equal the counter before this reply; LastMcnt follows the new counter in
        // every row, failures included.
        const uint8_t old = rx.LastMcnt();
        const QByteArray f = reply(ID_STATUS, uint8_t(mcnt));
        const Acceptance a = rx.ProcessRxData(bytes(f), f.size());
        QCOMPARE(a.outcome, outcome);
        QCOMPARE(a.mcntFailure, failure);
        QCOMPARE(int(a.oldMcnt), int(old));
        QCOMPARE(int(a.newMcnt), mcnt);
        QCOMPARE(int(rx.LastMcnt()), mcnt);
    }

    void duplicateIsLogged()
    {
        RxAssembler rx;
        const QByteArray f = reply(ID_STATUS, 3);
        rx.ProcessRxData(bytes(f), f.size());
        // ignoreMessage also fails the test if this exact debug text is never emitted.
        QTest::ignoreMessage(QtDebugMsg, "Duplicate Rx Message discarded, cnt: 3");
        QCOMPARE(rx.ProcessRxData(bytes(f), f.size()).outcome, Acceptance::Duplicate);
    }

    void unansweredCommandMovesTheCounterOn()
    {
        // The device counted the ID_COMMAND it did not answer.
        RxAssembler rx;
        QByteArray f = reply(ID_STATUS, 3);
        rx.ProcessRxData(bytes(f), f.size());
        // Last counter 3 plus 2 gives 5, so 7 is a clean step.
        rx.AdvanceLastMcnt(2);
        QCOMPARE(int(rx.LastMcnt()), 5);
        f = reply(ID_STATUS, 7);
        const Acceptance a = rx.ProcessRxData(bytes(f), f.size());
        QCOMPARE(a.outcome, Acceptance::Delivered);
        QVERIFY(!a.mcntFailure);
        rx.AdvanceLastMcnt(2);
        // 7 + 2 + 250 = 259, wrapping to 3 in the 8-bit counter.
        rx.AdvanceLastMcnt(250);
        QCOMPARE(int(rx.LastMcnt()), 3);
    }

    void otherVersionIsDeliveredAndReported()
    {
        RxAssembler rx;
        RxRing ring;
        // Version 2 instead of the default 3: the reply is still delivered, with versionError set.
        push(ring, reply(ID_VERSION, 1, 74, 0x11, 2));
        const Acceptance a = step(rx, ring);
        QCOMPARE(a.outcome, Acceptance::Delivered);
        QVERIFY(a.versionError);
        QCOMPARE(int(rx.Message().version), 2);
        // The fill byte at payload index 63 shows the payload was copied in full.
        QCOMPARE(int(rx.Message().payload[63]), 0x11);
    }

    void wrongChecksumIsAccepted()
    {
        RxAssembler rx;
        QByteArray f = reply(ID_STATUS, 1, 91);
        // A flipped checksum byte does not stop delivery.
        f[OFS_CRC] = char(f.at(OFS_CRC) ^ 0xFF);
        QCOMPARE(rx.ProcessRxData(bytes(f), f.size()).outcome, Acceptance::Delivered);
    }

    void malformedFramesAreDropped_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QByteArray shortLength = reply(ID_STATUS, 1, 12);
        // A length byte one below or above the real size of 12 makes the frame malformed.
        shortLength[OFS_LENGTH] = 11;
        QByteArray longLength = reply(ID_STATUS, 1, 12);
        longLength[OFS_LENGTH] = 13;
        QByteArray noMagic = reply(ID_STATUS, 1, 12);
        noMagic[3] = 7;
        // Six bytes, fewer than a header holds.
        QByteArray tiny = QByteArray::fromHex("000100060806");
        QTest::newRow("length byte below size") << shortLength;
        QTest::newRow("length byte above size") << longLength;
        QTest::newRow("no magic") << noMagic;
        QTest::newRow("shorter than a header") << tiny;
        QTest::newRow("empty") << QByteArray();
    }

    void malformedFramesAreDropped()
    {
        QFETCH(QByteArray, frame);
        RxAssembler rx;
        QCOMPARE(rx.ProcessRxData(bytes(frame), frame.size()).outcome, Acceptance::Dropped);
        // A dropped frame leaves the counter at its start value.
        QCOMPARE(int(rx.LastMcnt()), 0);
    }

    // Two replies that arrive together (a late one and the next) are both
    // delivered, one per receive step; the second waits in the ring.
    void twoFramesTogetherOnePerStep()
    {
        RxAssembler rx;
        RxRing ring;
        const QByteArray first = reply(ID_STATUS, 3, 91, 0x22);
        const QByteArray second = reply(ID_PARAM, 5, 30, 0x33);
        push(ring, first + second);

        Acceptance a = step(rx, ring);
        QCOMPARE(a.outcome, Acceptance::Delivered);
        QCOMPARE(message(rx, 91), first);
        // Collection stops at the end of the first frame; exactly the second stays in the ring.
        QCOMPARE(ring.Count(), second.size());

        a = step(rx, ring);
        QCOMPARE(a.outcome, Acceptance::Delivered);
        QVERIFY(!a.mcntFailure);
        QCOMPARE(message(rx, 30), second);
        QVERIFY(ring.Empty());
        // With the ring empty a third step finds nothing.
        QCOMPARE(step(rx, ring).outcome, Acceptance::Dropped);
    }

    void recordIsZeroedBeforeEachCopy()
    {
        RxAssembler rx;
        RxRing ring;
        // A 91-byte frame of 0xAA, then a 12-byte one: any 0xAA left past byte 12 would mean the
        // record was not cleared before the copy.
        push(ring, reply(ID_STATUS, 3, 91, 0xAA));
        QCOMPARE(step(rx, ring).outcome, Acceptance::Delivered);
        push(ring, reply(ID_PARAM, 5, 12, 0x00));
        QCOMPARE(step(rx, ring).outcome, Acceptance::Delivered);
        QCOMPARE(int(rx.Message().length), 12);
        for (int i = 12; i < MSGU_SIZE; ++i)
            QVERIFY2(rx.Message().bytes()[i] == 0, qPrintable(QString("byte %1").arg(i)));
    }

    void frameSplitAtEveryPosition()
    {
        const QByteArray f = reply(ID_STATUS, 3, 91, 0x5C);
        // Each cut from 1 to 90 splits the 91-byte frame into two pushes.
        for (int cut = 1; cut < f.size(); ++cut) {
            RxAssembler rx;
            RxRing ring;
            push(ring, f.left(cut));
            QVERIFY2(!rx.CollectFrom(ring), qPrintable(QString("cut %1").arg(cut)));
            // Even an incomplete frame is drained from the ring; the assembler keeps the partial
            // bytes until the rest arrives.
            QVERIFY(ring.Empty());
            push(ring, f.mid(cut));
            QVERIFY2(rx.CollectFrom(ring), qPrintable(QString("cut %1").arg(cut)));
            QCOMPARE(rx.ProcessRxData().outcome, Acceptance::Delivered);
            QCOMPARE(message(rx, f.size()), f);
        }
    }

    void noiseAroundFrames_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("between");
        QTest::newRow("random bytes") << QByteArray::fromHex("ff13370a0d") << QByteArray::fromHex("42");
        QTest::newRow("partial magics") << QByteArray::fromHex("0001000001") << QByteArray::fromHex("000100");
        // Magic followed by announced lengths the assembler does not take as a frame, so the
        // search must go on and still find both real replies.
        QTest::newRow("magic with length 0") << QByteArray::fromHex("000100060800")
                                             << QByteArray::fromHex("0001000608");
        QTest::newRow("magic with length 9") << QByteArray::fromHex("00010006080903")
                                             << QByteArray::fromHex("00010006ff09");
        QTest::newRow("zeros") << QByteArray(40, '\0') << QByteArray(7, '\0');
    }

    void noiseAroundFrames()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, between);
        const QByteArray first = reply(ID_STATUS, 3, 91, 0x01);
        const QByteArray second = reply(ID_VERSION, 5, 74, 0x02);
        RxAssembler rx;
        RxRing ring;
        push(ring, before + first + between + second);
        QCOMPARE(step(rx, ring).outcome, Acceptance::Delivered);
        QCOMPARE(message(rx, 91), first);
        QCOMPARE(step(rx, ring).outcome, Acceptance::Delivered);
        QCOMPARE(message(rx, 74), second);
    }

    void lengthLargerThanDataWaitsBounded()
    {
        // A header that announces 255 bytes keeps collecting, never past them.
        RxAssembler rx;
        RxRing ring;
        QByteArray head = QByteArray::fromHex("00010006 08 ff 03 07 0000");
        push(ring, head);
        QVERIFY(!rx.CollectFrom(ring));
        // Only the 10 header bytes are held while the rest is awaited.
        QCOMPARE(rx.Collected(), 10);
        const QByteArray tail(400, char(0x55));
        push(ring, tail);
        QVERIFY(rx.CollectFrom(ring));
        QCOMPARE(rx.Collected(), 255);
        // 10 header bytes plus 245 from the tail make 255; the other 155 tail bytes stay in the
        // ring.
        QCOMPARE(ring.Count(), 400 - 245);
        QCOMPARE(rx.ProcessRxData().outcome, Acceptance::Delivered);
        QCOMPARE(int(rx.Message().payload[244]), 0x55);
    }

    void ringFullOfNoiseEndsPromptly()
    {
        RxAssembler rx;
        RxRing ring;
        // The bytes follow a fixed pattern, so the test repeats the same way each run.
        QByteArray noise(RxRing::Capacity - 1, '\0');
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 37 + 11) & 0xFF);
        push(ring, noise);
        QVERIFY(!rx.CollectFrom(ring));
        QVERIFY(ring.Empty());
        // All noise is drained, and the assembler holds at most 3 bytes afterwards.
        QVERIFY(rx.Collected() <= 3);
    }

    // A new connection starts from an empty receive state: a half frame of
    // the last session would otherwise swallow the first reply.
    void resetForgetsPartialFrame()
    {
        const QByteArray f = reply(ID_VERSION, 1, 74);
        RxAssembler rx;
        RxRing ring;
        push(ring, f.left(40));
        QVERIFY(!rx.CollectFrom(ring));
        // Reset discards the 40 bytes of the half frame, so the whole frame pushed next is read
        // from its start.
        rx.Reset();
        push(ring, f);
        QVERIFY(rx.CollectFrom(ring));
        QCOMPARE(rx.ProcessRxData().outcome, Acceptance::Delivered);
        QCOMPARE(message(rx, 74), f);
        QVERIFY(ring.Empty());

        // Without the reset the same bytes make a corrupted frame.
        RxAssembler stale;
        push(ring, f.left(40));
        QVERIFY(!stale.CollectFrom(ring));
        push(ring, f);
        // The stale 40 bytes plus the first 34 of the new frame make 74, so a frame is delivered
        // with the wrong content, and 40 bytes stay in the ring.
        QVERIFY(stale.CollectFrom(ring));
        QCOMPARE(stale.ProcessRxData().outcome, Acceptance::Delivered);
        QVERIFY(QByteArray(reinterpret_cast<const char*>(stale.Message().bytes()), 74) != f);
    }

    void usbSurplusWaitsForTheNextStep()
    {
        const QByteArray first = reply(ID_STATUS, 3, 91);
        const QByteArray second = reply(ID_PARAM, 5, 17);
        const QByteArray third = reply(ID_STATUS, 7, 91);
        RxAssembler rx;
        // One read carrying a frame and a half, the next the rest.
        const QByteArray read1 = first + second + third.left(20);
        QVERIFY(rx.Feed(bytes(read1), read1.size()));
        QVERIFY(rx.CollectSurplus());
        QCOMPARE(rx.ProcessRxData().outcome, Acceptance::Delivered);
        QCOMPARE(message(rx, 91), first);
        // After the first frame, 17 + 20 = 37 bytes wait in the surplus.
        QCOMPARE(rx.SurplusCount(), 17 + 20);
        QVERIFY(rx.CollectSurplus());
        QCOMPARE(rx.ProcessRxData().outcome, Acceptance::Delivered);
        QCOMPARE(message(rx, 17), second);
        QVERIFY(!rx.CollectSurplus());
        // With no whole frame left, the 20 partial bytes move from the surplus into the
        // assembler's collection, so the count drops to 0.
        QCOMPARE(rx.SurplusCount(), 0);
        const QByteArray read2 = third.mid(20);
        // The remaining 71 bytes complete the third frame from the part already collected.
        QVERIFY(rx.Feed(bytes(read2), read2.size()));
        QVERIFY(rx.CollectSurplus());
        QCOMPARE(rx.ProcessRxData().outcome, Acceptance::Delivered);
        QCOMPARE(message(rx, 91), third);
    }

    void usbSurplusIsBounded()
    {
        RxAssembler rx;
        const QByteArray big(RxAssembler::SurplusCapacity, '\x7f');
        QVERIFY(rx.Feed(bytes(big), big.size()));
        // A full surplus refuses even one more byte and keeps its count.
        QVERIFY(!rx.Feed(bytes(big), 1));
        QCOMPARE(rx.SurplusCount(), RxAssembler::SurplusCapacity);
        // All-0x7f bytes hold no frame; collecting discards them and leaves the surplus empty.
        QVERIFY(!rx.CollectSurplus());
        QCOMPARE(rx.SurplusCount(), 0);
    }
};

QTEST_APPLESS_MAIN(TestRxAssembler)
#include "test_rxassembler.moc"
