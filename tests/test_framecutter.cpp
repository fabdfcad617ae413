// Frame cutting of the serial byte stream, without a port.

#include "link/frame.h"
#include "link/framecutter.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

QByteArray makeFrame(uint8_t type, int length, uint8_t mcnt = 2, char fill = 0x5A)
{
    QByteArray f(length, fill);
    f[OFS_TYPE] = char(type);
    sealFrame(reinterpret_cast<uint8_t*>(f.data()), length, mcnt);
    return f;
}

// A header whose length byte is set by hand (no valid frame).
QByteArray badHeader(uint8_t type, uint8_t length)
{
    QByteArray h(10, 0x33);
    std::memcpy(h.data(), FRAME_MAGIC, 4);
    h[OFS_TYPE] = char(type);
    h[OFS_LENGTH] = char(length);
    return h;
}

const QByteArray kStatus = makeFrame(ID_STATUS, 91, 4);
const QByteArray kParam = makeFrame(ID_PARAM, 17, 6);
const QByteArray kVersion = makeFrame(ID_VERSION, 255, 8);
const QByteArray kNextStatus = makeFrame(ID_STATUS, 91, 6, 0x21);

// A frame whose check sum the controller left unfilled.
QByteArray withoutCrc(QByteArray frame)
{
    frame[OFS_CRC] = frame[OFS_CRC + 1] = 0;
    return frame;
}

// A frame with the magic inside its payload, at offset `at`.
QByteArray magicInside(int length, int at)
{
    QByteArray f = makeFrame(ID_PARAM, length, 2, 0x44);
    std::memcpy(f.data() + at, FRAME_MAGIC, 4);
    return f;
}

struct Outcome
{
    QVector<QByteArray> frames;
    QList<int> kinds;  // event kinds, PartialKept left out (normal for split reads)
    int maxPending = 0;
};

// Reads 1 ms apart unless gapsMs gives the time before each read.
Outcome feedAll(FrameCutter& cutter, const QList<QByteArray>& reads, const QList<int>& gapsMs = {},
                QStringList* logTexts = nullptr, bool transfers = false)
{
    Outcome out;
    qint64 now = 1000;
    for (int i = 0; i < reads.size(); ++i) {
        const QByteArray& read = reads.at(i);
        now += gapsMs.value(i, 1);
        const CutResult r = cutter.Feed(read, now, transfers);
        if (logTexts)
            for (const CutEvent& e : r.events)
                if (!e.LogText().isEmpty())
                    *logTexts << e.LogText();
        out.frames += r.frames;
        for (const CutEvent& e : r.events)
            if (e.kind != CutEvent::PartialKept)
                out.kinds << e.kind;
        out.maxPending = qMax(out.maxPending, cutter.PendingSize());
    }
    return out;
}

} // namespace

using Reads = QList<QByteArray>;
using Frames = QVector<QByteArray>;
using Kinds = QList<int>;

class TestFrameCutter : public QObject
{
    Q_OBJECT

private slots:
    void cutting_data();
    void cutting();
    void splitAtEveryPosition();
    void byteByByteNeverHoldsMoreThanOneFrame();
    void resetDropsKeptPartialFrame();
    void replyBoundaries_data();
    void replyBoundaries();
    void eventTexts_data();
    void eventTexts();
    void randomStreamKeepsInvariants();
};

void TestFrameCutter::cutting_data()
{
    QTest::addColumn<Reads>("reads");
    QTest::addColumn<Frames>("frames");
    QTest::addColumn<Kinds>("kinds");
    QTest::addColumn<int>("pendingAfter");

    const QByteArray noise = QByteArray::fromHex("DEADBEEF0102");

    QTest::newRow("two frames in one read, in order")
        << Reads{kParam + kStatus} << Frames{kParam, kStatus} << Kinds{} << 0;
    QTest::newRow("status reply split 64 + 27")
        << Reads{kStatus.left(64), kStatus.mid(64)} << Frames{kStatus} << Kinds{} << 0;
    // Nine bytes holding the magic are the start of a header, kept and
    // completed (dropping them lost the reply).
    QTest::newRow("nine bytes with the magic, completed by the next read")
        << Reads{kParam.left(9), kParam.mid(9)} << Frames{kParam} << Kinds{} << 0;
    QTest::newRow("nine bytes with the magic, nothing more yet")
        << Reads{kParam.left(9)} << Frames{} << Kinds{} << 9;
    // Noise before the magic is dropped; the frame behind it survives.
    QTest::newRow("noise before a frame")
        << Reads{noise + kParam} << Frames{kParam} << Kinds{CutEvent::NoiseDropped} << 0;
    QTest::newRow("noise between two frames")
        << Reads{kParam + noise + kStatus} << Frames{kParam, kStatus} << Kinds{CutEvent::NoiseDropped} << 0;
    QTest::newRow("no magic") << Reads{noise} << Frames{} << Kinds{CutEvent::UnknownData} << 0;
    QTest::newRow("garbage after a frame")
        << Reads{kParam + QByteArray::fromHex("1122")} << Frames{kParam} << Kinds{CutEvent::UnknownData} << 0;
    QTest::newRow("magic split across reads after noise")
        << Reads{QByteArray::fromHex("77880001"), kParam.mid(2)} << Frames{kParam}
        << Kinds{CutEvent::UnknownData} << 0;
    QTest::newRow("a kept magic prefix that was noise after all")
        << Reads{QByteArray::fromHex("000100"), QByteArray::fromHex("99") + kParam} << Frames{kParam}
        << Kinds{CutEvent::NoiseDropped} << 0;
    QTest::newRow("type 0xFF drops the rest of the read")
        << Reads{makeFrame(0xFF, 12) + kParam} << Frames{} << Kinds{CutEvent::UnknownMessage} << 0;
    QTest::newRow("type 0xFF after a good frame")
        << Reads{kParam + makeFrame(0xFF, 12) + kParam, kStatus} << Frames{kParam, kStatus}
        << Kinds{CutEvent::UnknownMessage} << 0;
    QTest::newRow("length 0 is a protocol error")
        << Reads{badHeader(ID_STATUS, 0) + kParam, kStatus} << Frames{kStatus} << Kinds{CutEvent::InvalidLength} << 0;
    QTest::newRow("length 9 is a protocol error")
        << Reads{kParam + badHeader(ID_STATUS, 9) + kParam} << Frames{kParam} << Kinds{CutEvent::InvalidLength} << 0;
    QTest::newRow("length 10 is the smallest frame")
        << Reads{makeFrame(ID_STATUS, 10)} << Frames{makeFrame(ID_STATUS, 10)} << Kinds{} << 0;
    QTest::newRow("length 255 completed from three reads")
        << Reads{kVersion.left(64), kVersion.mid(64, 64), kVersion.mid(128)} << Frames{kVersion} << Kinds{} << 0;
    QTest::newRow("length 255 with 100 bytes at hand")
        << Reads{kVersion.left(100)} << Frames{} << Kinds{} << 100;
    // More bytes than the frame needs: the surplus starts the next frame.
    QTest::newRow("overfull read completes one frame and starts the next")
        << Reads{kVersion.left(200), kVersion.mid(200) + kStatus.left(30), kStatus.mid(30)}
        << Frames{kVersion, kStatus} << Kinds{} << 0;
    QTest::newRow("empty read") << Reads{QByteArray()} << Frames{} << Kinds{} << 0;
}

void TestFrameCutter::cutting()
{
    QFETCH(Reads, reads);
    QFETCH(Frames, frames);
    QFETCH(Kinds, kinds);
    QFETCH(int, pendingAfter);

    FrameCutter cutter;
    const Outcome out = feedAll(cutter, reads);
    QCOMPARE(out.frames, frames);
    QCOMPARE(out.kinds, kinds);
    QCOMPARE(cutter.PendingSize(), pendingAfter);
}

void TestFrameCutter::splitAtEveryPosition()
{
    // Two replies back to back, the stream cut once and twice at every position.
    const QByteArray stream = kParam + kStatus + kVersion;
    const Frames expected{kParam, kStatus, kVersion};
    for (int i = 0; i <= stream.size(); ++i) {
        FrameCutter cutter;
        const Outcome out = feedAll(cutter, {stream.left(i), stream.mid(i)});
        QVERIFY2(out.frames == expected, qPrintable(QStringLiteral("split at %1").arg(i)));
        QVERIFY2(out.kinds.isEmpty(), qPrintable(QStringLiteral("split at %1").arg(i)));
        QCOMPARE(cutter.PendingSize(), 0);
    }
    for (int i = 0; i <= stream.size(); i += 3) {
        for (int j = i; j <= stream.size(); j += 5) {
            FrameCutter cutter;
            const Outcome out = feedAll(cutter, {stream.left(i), stream.mid(i, j - i), stream.mid(j)});
            QVERIFY2(out.frames == expected, qPrintable(QStringLiteral("split at %1 and %2").arg(i).arg(j)));
        }
    }
}

void TestFrameCutter::byteByByteNeverHoldsMoreThanOneFrame()
{
    const QByteArray stream = kVersion + kStatus + kVersion;
    FrameCutter cutter;
    Reads reads;
    for (char c : stream)
        reads << QByteArray(1, c);
    const Outcome out = feedAll(cutter, reads);
    QCOMPARE(out.frames, (Frames{kVersion, kStatus, kVersion}));
    QVERIFY(out.maxPending < FrameCutter::MaxFrame);
    QCOMPARE(out.maxPending, kVersion.size() - 1);
}

void TestFrameCutter::resetDropsKeptPartialFrame()
{
    // A reply cut off by the end of a connection must not swallow the first
    // reply of the next one.
    FrameCutter cutter;
    cutter.Feed(kVersion.left(50), 0);
    const QVector<CutEvent> events = cutter.Reset();
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().kind, CutEvent::IncompleteDropped);
    QCOMPARE(events.first().bytes, kVersion.left(50));
    QCOMPARE(cutter.PendingSize(), 0);
    QCOMPARE(cutter.Feed(kStatus, 1).frames, Frames{kStatus});

    // A lone magic prefix is no frame: dropped quietly.
    cutter.Feed(QByteArray::fromHex("0001"), 2);
    QVERIFY(cutter.Reset().isEmpty());
    QCOMPARE(cutter.PendingSize(), 0);
}

// Where a reply stops and the next begins, told by time and by a new magic:
// a reply cut short is dropped (and logged), never completed with the next
// one's bytes.
void TestFrameCutter::replyBoundaries_data()
{
    QTest::addColumn<Reads>("reads");
    QTest::addColumn<QList<int>>("gapsMs");  // before each read
    QTest::addColumn<Frames>("frames");
    QTest::addColumn<QStringList>("logTexts");
    QTest::addColumn<bool>("transfers");  // each read one USB transfer

    const QString newFrame = "Incomplete frame dropped: %1 of %2 bytes, a new frame began after them";
    const QString silence = "Incomplete frame dropped: %1 of %2 bytes, then nothing for %3 ms";

    QTest::newRow("status cut short at 50, the next reply after a pause")
        << Reads{kStatus.left(50), kParam} << QList<int>{0, 30} << Frames{kParam}
        << QStringList{newFrame.arg(50).arg(91)} << false;
    QTest::newRow("status cut short at 50, the next status reply after a pause")
        << Reads{kStatus.left(50), kNextStatus} << QList<int>{0, 45} << Frames{kNextStatus}
        << QStringList{newFrame.arg(50).arg(91)} << false;
    QTest::newRow("status cut short at 50, two replies in one read after a pause")
        << Reads{kStatus.left(50), kNextStatus + kParam} << QList<int>{0, 30} << Frames{kNextStatus, kParam}
        << QStringList{newFrame.arg(50).arg(91)} << false;
    QTest::newRow("status cut short at 50, the next reply behind noise after a silence")
        << Reads{kStatus.left(50), QByteArray::fromHex("AABB") + kParam} << QList<int>{0, 80} << Frames{kParam}
        << QStringList{silence.arg(50).arg(91).arg(80), "Noise dropped: 2 bytes before the frame magic"} << false;
    QTest::newRow("the next reply's magic arrives in two pieces")
        << Reads{kStatus.left(50), kNextStatus.left(2), kNextStatus.mid(2)} << QList<int>{0, 30, 1}
        << Frames{kNextStatus} << QStringList{newFrame.arg(50).arg(91)} << false;
    QTest::newRow("cut short after the magic alone")
        << Reads{kStatus.left(4), kParam} << QList<int>{0, 30} << Frames{kParam}
        << QStringList{newFrame.arg(4).arg("?")} << false;
    QTest::newRow("a quiet read drops a cut-short frame at once")
        << Reads{kStatus.left(50), QByteArray()} << QList<int>{0, 60} << Frames{}
        << QStringList{silence.arg(50).arg(91).arg(60)} << false;
    // A unit that sends slowly but within the spell is not cut.
    QTest::newRow("slow trickle, 10 bytes every 40 ms")
        << Reads{kStatus.left(10), kStatus.mid(10, 10), kStatus.mid(20, 10), kStatus.mid(30, 30), kStatus.mid(60)}
        << QList<int>{0, 40, 40, 40, 40} << Frames{kStatus} << QStringList{} << false;
    QTest::newRow("split 64 + 27 just inside the spell")
        << Reads{kStatus.left(64), kStatus.mid(64)} << QList<int>{0, 50} << Frames{kStatus} << QStringList{} << false;
    // The magic inside a payload starts nothing unless a pause came before it.
    QTest::newRow("magic in the payload right after a split")
        << Reads{magicInside(40, 20).left(20), magicInside(40, 20).mid(20)} << QList<int>{0, 5}
        << Frames{magicInside(40, 20)} << QStringList{} << false;
    // The check sum is not looked at, split or whole.
    QTest::newRow("frame without its check sum")
        << Reads{withoutCrc(kStatus)} << QList<int>{0} << Frames{withoutCrc(kStatus)} << QStringList{} << false;
    QTest::newRow("frame without its check sum, slowly")
        << Reads{withoutCrc(kStatus).left(40), withoutCrc(kStatus).mid(40)} << QList<int>{0, 45}
        << Frames{withoutCrc(kStatus)} << QStringList{} << false;
    // A magic prefix is no frame yet: it stays noise, not a cut-short frame.
    QTest::newRow("a kept magic prefix, then a silence")
        << Reads{QByteArray::fromHex("0001"), kParam} << QList<int>{0, 80} << Frames{kParam}
        << QStringList{"Noise dropped: 2 bytes before the frame magic"} << false;
    // A USB transfer starts a burst of its own: the device may have held the
    // next reply while the manager was busy, so no pause shows.
    QTest::newRow("USB: status cut short, the next transfer starts with the magic")
        << Reads{kStatus.left(50), kParam} << QList<int>{0, 0} << Frames{kParam}
        << QStringList{newFrame.arg(50).arg(91)} << true;
    QTest::newRow("USB: a reply in two transfers")
        << Reads{kStatus.left(64), kStatus.mid(64)} << QList<int>{0, 0} << Frames{kStatus} << QStringList{} << true;
}

void TestFrameCutter::replyBoundaries()
{
    QFETCH(Reads, reads);
    QFETCH(QList<int>, gapsMs);
    QFETCH(Frames, frames);
    QFETCH(QStringList, logTexts);
    QFETCH(bool, transfers);

    FrameCutter cutter;
    QStringList logged;
    const Outcome out = feedAll(cutter, reads, gapsMs, &logged, transfers);
    QCOMPARE(out.frames, frames);
    QCOMPARE(logged, logTexts);
    QCOMPARE(cutter.PendingSize(), 0);
}

void TestFrameCutter::eventTexts_data()
{
    QTest::addColumn<QByteArray>("read");
    QTest::addColumn<QString>("logText");
    QTest::addColumn<QString>("firstDebugLine");

    QTest::newRow("no magic") << QByteArray::fromHex("1122") << "Unknown data" << "VCOM: RX Unknown data error";
    QTest::newRow("type 0xFF") << makeFrame(0xFF, 12) << "Unknown message" << "VCOM: RX ID error";
    QTest::newRow("length 3") << badHeader(ID_STATUS, 3) << "Invalid header"
                              << "VCOM: RX Header error, length byte 3 is below the header size";
    QTest::newRow("noise") << QByteArray::fromHex("AABBCC") + kParam
                           << "Noise dropped: 3 bytes before the frame magic"
                           << "VCOM: RX noise dropped before the frame magic";
    // Split frames are normal: kept quietly, no session-log entry.
    QTest::newRow("partial") << kStatus.left(64) << QString()
                             << "VCOM: RX incomplete frame kept for the next read: 64 of 91 bytes";
}

void TestFrameCutter::eventTexts()
{
    QFETCH(QByteArray, read);
    QFETCH(QString, logText);
    QFETCH(QString, firstDebugLine);

    FrameCutter cutter;
    const CutResult r = cutter.Feed(read, 0);
    QCOMPARE(r.events.size(), 1);
    QCOMPARE(r.events.first().LogText(), logText);
    QCOMPARE(r.events.first().DebugLines().value(0), firstDebugLine);
}

void TestFrameCutter::randomStreamKeepsInvariants()
{
    // Random bytes with real frames mixed in, cut into random reads: every
    // frame delivered is well formed, nothing more than one frame is held.
    QRandomGenerator rng(4711);
    const QVector<QByteArray> samples{kParam, kStatus, kVersion, makeFrame(ID_STATUS, 10)};
    QByteArray stream;
    for (int i = 0; i < 400; ++i) {
        if (rng.bounded(3) == 0) {
            QByteArray junk(int(rng.bounded(40)), 0);
            for (char& c : junk)
                c = char(rng.bounded(256));
            // Magic fragments make the junk nastier.
            if (rng.bounded(2))
                junk.insert(int(rng.bounded(junk.size() + 1)), reinterpret_cast<const char*>(FRAME_MAGIC), 4);
            stream += junk;
        } else {
            stream += samples[int(rng.bounded(samples.size()))];
        }
    }
    FrameCutter cutter;
    int pos = 0;
    int delivered = 0;
    qint64 step = 0;
    while (pos < stream.size()) {
        const int n = 1 + int(rng.bounded(300));
        // Reads 1 ms apart: nothing here is cut short.
        const CutResult r = cutter.Feed(stream.mid(pos, n), ++step);
        pos += n;
        for (const QByteArray& f : r.frames) {
            QVERIFY(f.size() >= FRAME_HEADER_SIZE && f.size() < FrameCutter::MaxFrame);
            QCOMPARE(findMagic(f), 0);
            QCOMPARE(int(uint8_t(f[OFS_LENGTH])), f.size());
            QVERIFY(uint8_t(f[OFS_TYPE]) != 0xFF);
        }
        delivered += r.frames.size();
        QVERIFY(cutter.PendingSize() < FrameCutter::MaxFrame);
    }
    QVERIFY(delivered > 100);
}

QTEST_APPLESS_MAIN(TestFrameCutter)
#include "test_framecutter.moc"
