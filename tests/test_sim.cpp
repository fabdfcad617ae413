// The simulated controller: its answers, counters and faults as pure logic,
// the pseudo-terminal server in process, and bin/quorvel-sim as a real process
// answered over its terminal by an independent client.

#include "link/frame.h"
#include "sim/ptyserver.h"
#include "sim/simcontroller.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Bounds every wait in this file: reads and hangups on a terminal, process start and finish, and
// the QTRY checks. A server that stays silent then fails the test after this long instead of
// blocking the run.
constexpr int kWaitMs = 20000;

using Bytes = std::vector<uint8_t>;

// Builds one encoded request frame as a byte vector. The counter is handed to encodeFrame by
// reference, so whatever encodeFrame does to it carries over to the next request built from the
// same variable. Only PARAM and COMMAND requests get a payload; every other type is sent as a bare
// header.
Bytes request(uint8_t type, uint8_t& counter, uint8_t identifier = 0, uint8_t operation = 0, int32_t value = 0)
{
    MsgD_t m = makeMsgD(type);
    switch (type) {
    // PARAM: identifier in payload byte 1, operation in byte 2 and a little-endian 32-bit value at
    // bytes 3 to 6. Payload byte 0 keeps what makeMsgD put there, and the uint32_t cast keeps the
    // bit pattern of a negative value.
    case ID_PARAM:
        m.length = 17;
        m.payload[1] = identifier;
        m.payload[2] = operation;
        writeLe32(m.payload + 3, uint32_t(value));
        break;
    // COMMAND: only the low 16 bits of value are sent, little-endian at payload bytes 0 and 1; for
    // example 0x0010 goes out as 0x10, 0x00.
    case ID_COMMAND:
        m.length = 12;
        writeLe16(m.payload, uint16_t(value));
        break;
    default:
        m.length = FRAME_HEADER_SIZE;
        break;
    }
    // Copied out of the QByteArray because SimController::feed and parse work on byte vectors.
    const QByteArray f = encodeFrame(m, counter);
    return Bytes(f.begin(), f.end());
}

// Header fields and payload of one frame as parse found it. A wrong check sum does not reject the
// frame; crcOk records it, so tests can assert on damaged or well-formed replies alike.
struct Reply {
    uint8_t type = 0;
    uint8_t length = 0;
    uint8_t version = 0;
    uint8_t mcnt = 0;
    bool crcOk = false;
    Bytes payload;
};

// Every complete frame in a byte stream, in order; bytes outside frames are skipped.
std::vector<Reply> parse(const Bytes& stream, int* outside = nullptr)
{
    // Scans with findMagic from pos. Bytes before each magic, and every byte after the last
    // complete frame, count as outside.
    std::vector<Reply> out;
    const QByteArray data(reinterpret_cast<const char*>(stream.data()), int(stream.size()));
    int pos = 0;
    int skipped = 0;
    for (;;) {
        const int m = findMagic(data, pos);
        // No magic left, or too few bytes after it for a header: the rest of the stream counts as
        // outside and the scan ends.
        if (m < 0 || m + FRAME_HEADER_SIZE > data.size()) {
            skipped += data.size() - pos;
            break;
        }
        skipped += m - pos;
        // The length byte counts the whole frame, header included. A status reply of 91 spans m to
        // m+90.
        const int length = uint8_t(data[m + OFS_LENGTH]);
        // A length shorter than a header, or a frame not yet fully in the data, ends the scan. Its
        // bytes count as outside, so a truncated last frame is never returned.
        if (length < FRAME_HEADER_SIZE || m + length > data.size()) {
            skipped += data.size() - m;
            break;
        }
        Bytes f(stream.begin() + m, stream.begin() + m + length);
        Reply r;
        r.type = f[OFS_TYPE];
        r.length = f[OFS_LENGTH];
        r.version = f[OFS_VERSION];
        r.mcnt = f[OFS_MCNT];
        const uint16_t crc = readLe16(f.data() + OFS_CRC);
        // The check sum is taken over the whole frame with its own field zeroed. The field is
        // cleared on the copy f only; the caller's stream is untouched.
        f[OFS_CRC] = f[OFS_CRC + 1] = 0;
        r.crcOk = crc16Arc(f.data(), length) == crc;
        // The payload is everything from OFS_PAYLOAD up to the announced length.
        r.payload.assign(f.begin() + OFS_PAYLOAD, f.end());
        out.push_back(r);
        // The next search starts just past this frame, so magic bytes inside a payload are never
        // taken as the start of another frame.
        pos = m + length;
    }
    if (outside)
        *outside = skipped;
    return out;
}

// Concatenates separate writes into one stream. Split and paired replies reach the client in
// several or shared writes, and parse needs them joined.
Bytes joined(const std::vector<Bytes>& writes)
{
    Bytes all;
    for (const auto& w : writes)
        all.insert(all.end(), w.begin(), w.end());
    return all;
}

// Feeds one request and returns the replies due at the same moment.
std::vector<Reply> ask(SimController& sim, const Bytes& req, int64_t now = 0)
{
    // Feeds and collects at the same moment now. Replies that are due later, such as late ones or
    // the second half of a split write, stay queued in the simulator and are not returned here.
    sim.feed(req.data(), req.size(), now);
    return parse(joined(sim.takeWrites(now)));
}

// A client of a terminal, as a serial-port program would open it: raw, non-blocking.
class TerminalClient
{
public:
    // Closes the descriptor if the client is still open.
    ~TerminalClient() { close(); }

    bool open(const QString& path)
    {
        close();
        // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal.
        // O_NONBLOCK lets read return EAGAIN rather than block, which the poll loops rely on.
        // O_CLOEXEC keeps the descriptor out of started child processes.
        fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        // Raw mode turns off echo, line editing and byte translation, so frame bytes pass
        // unchanged. If the attributes cannot be read, the terminal is left as it is and open
        // still succeeds.
        termios tio;
        if (::tcgetattr(fd, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(fd, TCSANOW, &tio);
        }
        return true;
    }

    void close()
    {
        // Pending bytes are cleared with the descriptor, so nothing from an earlier session mixes
        // into the next one.
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        pending.clear();
    }

    // Succeeds only when the whole buffer is written in one call. A short write counts as failure
    // and is not retried.
    bool send(const Bytes& b) { return fd >= 0 && ::write(fd, b.data(), b.size()) == ssize_t(b.size()); }

    // Waits for one complete frame; keeps bytes of later ones. Runs the event
    // loop meanwhile when the server lives in this process.
    bool readReply(Reply& reply, bool runEvents)
    {
        // One deadline covers the whole wait, not each poll.
        QDeadlineTimer deadline(kWaitMs);
        for (;;) {
            int outside = 0;
            // The whole pending buffer is parsed again on each pass. The first frame returned is
            // the earliest complete one.
            const auto frames = parse(pending, &outside);
            if (!frames.empty()) {
                reply = frames.front();
                // Drop everything up to the end of the first frame.
                const QByteArray data(reinterpret_cast<const char*>(pending.data()), int(pending.size()));
                // parse returns nothing when the first magic has a bad length, so a returned first
                // frame always starts at the first magic. Erasing up to m plus its length drops
                // the noise before it along with the frame and keeps bytes of later frames.
                const int m = findMagic(data);
                pending.erase(pending.begin(), pending.begin() + m + reply.length);
                return true;
            }
            if (deadline.hasExpired() || fd < 0)
                return false;
            // An in-process PtyServer answers only while the event loop runs, so events are
            // processed between polls. For a separate program the poll simply waits longer.
            if (runEvents)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, runEvents ? 10 : 100) > 0 && (p.revents & POLLIN)) {
                uint8_t buf[512];
                const ssize_t n = ::read(fd, buf, sizeof buf);
                // End of file or a hard error ends the wait with failure; EAGAIN and EINTR just go
                // round the loop again.
                if (n > 0)
                    pending.insert(pending.end(), buf, buf + n);
                else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                    return false;
            }
        }
    }

    // Waits until the line is hung up: end of file, a read error or POLLHUP.
    bool waitHangup()
    {
        // Any data that still arrives is read and thrown away. The event loop runs throughout,
        // because the hangup may come from an in-process server.
        QDeadlineTimer deadline(kWaitMs);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0) {
                if (p.revents & (POLLHUP | POLLERR))
                    return true;
                uint8_t buf[512];
                const ssize_t n = ::read(fd, buf, sizeof buf);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                    return true;
            }
        }
        return false;
    }

private:
    // -1 while closed; send, readReply and close all check for it.
    int fd = -1;
    // Bytes read but not yet consumed: a partial frame, or frames that follow one already
    // returned.
    Bytes pending;
};

// lstat, not stat: a symlink whose target terminal is gone still counts as existing. Only removing
// the link itself makes this false.
bool pathExists(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace

// QtTest runs each private slot as a test function; each _data slot supplies the rows of the
// function with the same name.
class TestSim : public QObject
{
    Q_OBJECT

private slots:
    // --- answers ---
    void versionRecord();
    void statusRecordIsPlausible();
    void statusValuesMoveLikeAWorkingUnit();
    void knobHeldOrTurnedByHand();
    void parameterImage_data();
    void parameterImage();
    void parameterWriteStoredAndAcknowledged_data();
    void parameterWriteStoredAndAcknowledged();
    void commandIsRecordedNotAnswered();
    void silenceAfterBootLoaderCommand();
    void unknownTypeUnanswered();
    // --- framing of what the client writes ---
    void requestsAmidNoiseAndSplitAtEveryByte();
    void twoRequestsInOneWrite();
    void corruptFramesAreNotAnswered_data();
    void corruptFramesAreNotAnswered();
    void abandonedPartialFrameIsForgotten();
    // --- counters ---
    void ownCounterAdvancesByTwoThroughWrap();
    void echoCounterMode();
    // --- faults ---
    void dropEveryNth();
    void cutShortEveryNth();
    void dropWithProbabilityIsSeeded();
    void lateReplyHeldBackInOrder();
    void duplicatedCounter();
    void wrongVersionByte();
    void noiseAroundReplies();
    void splitInto64ByteWrites();
    void twoRepliesInOneWrite();
    void hangupRequestEveryNth();
    // --- pseudo-terminal server ---
    void ptyAnswersClient();
    void ptyClientMayReopenRepeatedly();
    void ptyHangupAndReturnThroughStableLink();
    // --- the program ---
    void programServesIndependentClient();
    void programHelpAndBadOptions();
};

// ----------------------------------------------------------------------------

void TestSim::versionRecord()
{
    // One version reply carrying version byte 3 and a 32-byte payload, read as eight little-endian
    // signed 32-bit values and compared one by one against a fixed list.
    SimController sim;
    uint8_t c = 0;
    const auto r = ask(sim, request(ID_VERSION, c));
    QCOMPARE(int(r.size()), 1);
    QCOMPARE(int(r[0].type), int(ID_VERSION));
    QCOMPARE(int(r[0].version), 3);
    QVERIFY(r[0].crcOk);
    QCOMPARE(int(r[0].payload.size()), 32);
    const int32_t expected[8] = {0, 1, 2, 345, 0, 2, 0, 0};
    for (int i = 0; i < 8; ++i)
        QCOMPARE(readLeS32(r[0].payload.data() + 4 * i), expected[i]);
}

void TestSim::statusRecordIsPlausible()
{
    // The status request is answered at time 1234, so the later direct call can ask for the same
    // moment.
    SimController sim;
    uint8_t c = 0;
    const auto r = ask(sim, request(ID_STATUS, c), 1234);
    QCOMPARE(int(r.size()), 1);
    QCOMPARE(int(r[0].type), int(ID_STATUS));
    QCOMPARE(int(r[0].length), 91);
    QVERIFY(r[0].crcOk);
    const uint8_t* p = r[0].payload.data();
    QCOMPARE(int(p[21]), 1);   // master
    QCOMPARE(int(p[22]), 1);   // motor present
    QCOMPARE(int(p[77]), 10);  // hardware revision
    QVERIFY(p[73] & 0x03);     // motor present as master reports it
    // Both values are read as s16b16 and converted to double, then checked against plausible
    // bounds rather than exact values.
    const double tx = s16b16ToDouble(readLeS32(p + 23));
    const double rx = s16b16ToDouble(readLeS32(p + 27));
    QVERIFY2(tx > 7.0 && tx < 7.8, qPrintable(QString::number(tx)));
    QVERIFY2(rx > 11.5 && rx < 12.5, qPrintable(QString::number(rx)));
    // Byte 35 holds the length of the identity text that starts at byte 36. The bound keeps the
    // text within byte 66.
    const int idLength = p[35];
    QVERIFY(idLength > 0 && 36 + idLength <= 66);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(p + 36), idLength), QByteArray("QVL-SIM 0001"));

    // The record matches what the unit reports for that moment.
    const auto direct = sim.statusRecord(1234);
    // statusRecord for the same time yields the same bytes as the reply's payload.
    QVERIFY(std::equal(direct.begin(), direct.end(), r[0].payload.begin()));
}

void TestSim::statusValuesMoveLikeAWorkingUnit()
{
    // Samples 401 records, one every 100 ms over 40 s. The knob is at offset 17, speed at 9 and
    // current at 13.
    SimController sim;
    int knobMin = 1 << 30, knobMax = -1, speedMin = 1 << 30, speedMax = -(1 << 30);
    int knobChanges = 0, previousKnob = -1;
    for (int64_t t = 0; t <= 40000; t += 100) {
        const auto rec = sim.statusRecord(t);
        const int knob = readLeS32(rec.data() + 17);
        const int speed = readLeS32(rec.data() + 9);
        const int current = readLeS32(rec.data() + 13);
        QVERIFY(knob >= 0 && knob <= 4095);
        // Slow sweep: never a jump across the range between two polls.
        if (previousKnob >= 0) {
            QVERIFY(std::abs(knob - previousKnob) < 100);
            knobChanges += knob != previousKnob;
        }
        previousKnob = knob;
        knobMin = std::min(knobMin, knob);
        knobMax = std::max(knobMax, knob);
        speedMin = std::min(speedMin, speed);
        speedMax = std::max(speedMax, speed);
        QVERIFY((speed >= 0) == (current >= 0));  // current follows the motor's direction
    }
    QVERIFY(knobMin < 100);
    QVERIFY(knobMax > 4000);
    // More than 300 changes across 400 intervals means the knob moves on most polls rather than in
    // rare jumps.
    QVERIFY(knobChanges > 300);
    QVERIFY(speedMin < -2500 && speedMax > 2500);
}

// Calibration needs a knob that stays put: held at one reading, or resting at
// each end stop long enough to be sampled.
void TestSim::knobHeldOrTurnedByHand()
{
    // A held reading of 4100 comes back unchanged, even though it lies above the 4095 bound the
    // sweep test checks.
    const auto knobAt = [](const SimController& sim, int64_t t) { return readLeS32(sim.statusRecord(t).data() + 17); };
    SimUnit held;
    held.knobReading = 4100;
    SimController pinned(SimFaults(), held);
    for (int64_t t = 0; t < 20000; t += 2500)
        QCOMPARE(knobAt(pinned, t), 4100);

    SimUnit hand;
    hand.knobEndStops = true;
    SimController turned(SimFaults(), hand);
    // With end stops, each 18 s cycle reads 90 from 0 to 6 s and 3900 from 9 to 15 s, near 2000 at
    // 7.5 s, and at 16.5 s the same value as at 7.5 s. Two cycles are checked so the pattern must
    // repeat.
    for (int64_t cycle = 0; cycle < 2; ++cycle) {
        const int64_t base = cycle * 18000;
        for (int64_t t = 0; t < 6000; t += 500)
            QCOMPARE(knobAt(turned, base + t), 90);
        for (int64_t t = 9000; t < 15000; t += 500)
            QCOMPARE(knobAt(turned, base + t), 3900);
        const int halfway = knobAt(turned, base + 7500);
        QVERIFY(halfway > 1900 && halfway < 2100);
        QCOMPARE(knobAt(turned, base + 16500), halfway);
    }
}

void TestSim::parameterImage_data()
{
    QTest::addColumn<int>("operation");
    QTest::newRow("PARAM_READ") << int(PARAM_READ);
    QTest::newRow("PARAM_READ_ALL") << int(PARAM_READ_ALL);
}

void TestSim::parameterImage()
{
    // READ and READ_ALL must return the same 20-byte image. Byte 0 is checked as 2 on its own, and
    // bytes 1 to 19 are compared against params().
    QFETCH(int, operation);
    SimController sim;
    uint8_t c = 0;
    const auto r = ask(sim, request(ID_PARAM, c, 0, uint8_t(operation)));
    QCOMPARE(int(r.size()), 1);
    QCOMPARE(int(r[0].type), int(ID_PARAM));
    QVERIFY(r[0].crcOk);
    QCOMPARE(int(r[0].payload.size()), 20);
    const uint8_t* p = r[0].payload.data();
    QCOMPARE(int(p[0]), 2);
    param_t image;
    std::memcpy(image.bytes, p, 20);
    QCOMPARE(image.runSpeed(), 3000);
    QVERIFY(image.runAcceleration() > 0);
    QCOMPARE(int(image.bytes[PB_MOTOR_TYPE]), 0);
    QCOMPARE(int(image.bytes[PB_ENCODER]), 1);
    QVERIFY(image.bytes[PB_INIT_CURRENT] <= 100);
    QVERIFY(image.bytes[PB_DIRECTION] <= 1);
    QCOMPARE(int(image.bytes[PB_BUZZER]), 1);
    QVERIFY(std::memcmp(image.bytes + 1, sim.params().bytes + 1, 19) == 0);
}

void TestSim::parameterWriteStoredAndAcknowledged_data()
{
    // byte is the offset of the value in the 20-byte image and width is 1 or 4. Run speed 70000
    // does not fit a byte, so it is checked as 32 bits.
    QTest::addColumn<int>("identifier");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("byte");   // -1: no place in the image
    QTest::addColumn<int>("width");
    QTest::newRow("sleep delay 46") << 46 << 45 << 1 << 1;
    QTest::newRow("shutdown delay 47") << 47 << 20 << 2 << 1;
    QTest::newRow("current limit 48") << 48 << 65 << 3 << 1;
    QTest::newRow("run speed 49, 32 bits") << 49 << 70000 << 4 << 4;
    QTest::newRow("acceleration 50, 32 bits") << 50 << 25000 << 8 << 4;
    QTest::newRow("encoder 53") << 53 << 0 << 14 << 1;
    QTest::newRow("direction 54") << 54 << 1 << 15 << 1;
    QTest::newRow("motor manufacturer 55") << 55 << 3 << 16 << 1;
    QTest::newRow("external axes 79") << 79 << 5 << 17 << 1;
    QTest::newRow("buzzer 81") << 81 << 0 << 18 << 1;
    QTest::newRow("external lens 84") << 84 << 1 << 19 << 1;
    QTest::newRow("identifier without a place") << 23 << 7 << -1 << 0;
}

void TestSim::parameterWriteStoredAndAcknowledged()
{
    QFETCH(int, identifier);
    QFETCH(int, value);
    QFETCH(int, byte);
    QFETCH(int, width);
    SimController sim;
    const param_t before = sim.params();
    uint8_t c = 0;
    // The acknowledgement echoes the identifier in payload byte 1 and the written value at bytes 3
    // to 6.
    const auto ack = ask(sim, request(ID_PARAM, c, uint8_t(identifier), PARAM_WRITE, value));
    QCOMPARE(int(ack.size()), 1);
    QCOMPARE(int(ack[0].type), int(ID_PARAM));
    QVERIFY(ack[0].crcOk);
    QVERIFY(ack[0].payload[0] & 4);   // write acknowledgement
    QVERIFY(ack[0].payload[0] != 2);  // never taken for an image
    QCOMPARE(int(ack[0].payload[1]), identifier);
    QCOMPARE(readLeS32(ack[0].payload.data() + 3), value);

    const auto image = ask(sim, request(ID_PARAM, c, 0, PARAM_READ));
    QCOMPARE(int(image.size()), 1);
    const uint8_t* p = image[0].payload.data();
    // A write to an identifier without a place leaves bytes 1 to 19 as they were and is listed in
    // unknownWrites.
    if (byte < 0) {
        QVERIFY(std::memcmp(p + 1, before.bytes + 1, 19) == 0);
        QCOMPARE(sim.unknownWrites(), std::vector<int>{identifier});
        return;
    }
    if (width == 4)
        QCOMPARE(readLeS32(p + byte), value);
    else
        QCOMPARE(int(p[byte]), value);
    // Only bytes inside the written span may change. For run speed at offset 4, width 4, bytes 4
    // to 7 change, while bytes 1 to 3 and 8 to 19 must equal the image before the write.
    for (int i = 1; i < 20; ++i) {
        if (i < byte || i >= byte + width)
            QCOMPARE(int(p[i]), int(before.bytes[i]));
    }
}

void TestSim::commandIsRecordedNotAnswered()
{
    // A command is heard and recorded but gets no reply: nothing is pending and nothing is held
    // for pairing, yet a later status request is still answered.
    SimController sim;
    uint8_t c = 0;
    QVERIFY(ask(sim, request(ID_COMMAND, c, 0, 0, 0x0010)).empty());
    QVERIFY(!sim.hasPendingOutput() && !sim.holdsReplyForPair());
    QCOMPARE(sim.commands(), std::vector<uint16_t>{0x0010});
    QCOMPARE(sim.requestCount(ID_COMMAND), 1);
    QCOMPARE(int(ask(sim, request(ID_STATUS, c)).size()), 1);  // still talking
}

void TestSim::silenceAfterBootLoaderCommand()
{
    // After the boot-loader request, every request goes unanswered but is still counted. reset()
    // brings the unit back to answering.
    SimController sim;
    uint8_t c = 0;
    QVERIFY(ask(sim, request(ID_STM_PROG, c)).empty());
    QVERIFY(sim.inBootLoader());
    QVERIFY(ask(sim, request(ID_VERSION, c)).empty());
    QVERIFY(ask(sim, request(ID_STATUS, c)).empty());
    QVERIFY(ask(sim, request(ID_PARAM, c, 0, PARAM_READ_ALL)).empty());
    QCOMPARE(sim.requestCount(ID_STATUS), 1);  // heard, not answered
    sim.reset();
    QVERIFY(!sim.inBootLoader());
    QCOMPARE(int(ask(sim, request(ID_STATUS, c)).size()), 1);
}

void TestSim::unknownTypeUnanswered()
{
    // Type 9 is counted in requestCount, but no reply is built for it.
    SimController sim;
    uint8_t c = 0;
    QVERIFY(ask(sim, request(9, c)).empty());
    QCOMPARE(sim.requestCount(9), 1);
}

void TestSim::requestsAmidNoiseAndSplitAtEveryByte()
{
    // Fed one byte per call. Exactly the 6 noise bytes are dropped, so none of the request's bytes
    // are lost to the partial magic in front of it.
    SimController sim;
    uint8_t c = 0;
    Bytes stream = {0xFF, 0x00, 0x01, 0x00, 0x13, 0x37};  // noise with a partial magic
    const Bytes req = request(ID_VERSION, c);
    stream.insert(stream.end(), req.begin(), req.end());
    // One byte per write: the frame is cut at every position.
    for (uint8_t b : stream)
        sim.feed(&b, 1, 0);
    const auto r = parse(joined(sim.takeWrites(0)));
    QCOMPARE(int(r.size()), 1);
    QCOMPARE(int(r[0].type), int(ID_VERSION));
    QCOMPARE(sim.droppedBytes(), 6);
}

void TestSim::twoRequestsInOneWrite()
{
    // Two requests in a single write give two replies, in the order the requests were sent.
    SimController sim;
    uint8_t c = 0;
    Bytes both = request(ID_VERSION, c);
    const Bytes second = request(ID_STATUS, c);
    both.insert(both.end(), second.begin(), second.end());
    const auto r = ask(sim, both);
    QCOMPARE(int(r.size()), 2);
    QCOMPARE(int(r[0].type), int(ID_VERSION));
    QCOMPARE(int(r[1].type), int(ID_STATUS));
}

void TestSim::corruptFramesAreNotAnswered_data()
{
    QTest::addColumn<int>("corruptByte");
    QTest::addColumn<int>("newValue");
    QTest::newRow("check sum") << int(OFS_CRC) << 0x00;
    QTest::newRow("type after sealing") << int(OFS_TYPE) << int(ID_VERSION);
    QTest::newRow("length below a header") << int(OFS_LENGTH) << 9;
    QTest::newRow("length zero") << int(OFS_LENGTH) << 0;
}

void TestSim::corruptFramesAreNotAnswered()
{
    QFETCH(int, corruptByte);
    QFETCH(int, newValue);
    SimController sim;
    uint8_t c = 0;
    Bytes bad = request(ID_STATUS, c);
    // If the byte already holds the new value, every bit is flipped so the frame really changes. A
    // check sum byte that is already 0x00 becomes 0xFF.
    if (bad[size_t(corruptByte)] == uint8_t(newValue))
        newValue ^= 0xFF;
    bad[size_t(corruptByte)] = uint8_t(newValue);
    QVERIFY(ask(sim, bad).empty());
    // A good request right after the bad frame must still be answered.
    QVERIFY(sim.badFrames() >= 1);
    // The next good request is answered: the scanner is back in step.
    const auto r = ask(sim, request(ID_VERSION, c));
    QCOMPARE(int(r.size()), 1);
    QCOMPARE(int(r[0].type), int(ID_VERSION));
}

void TestSim::abandonedPartialFrameIsForgotten()
{
    // Only the first 8 bytes of a PARAM request are fed at time 0, then a whole status request at
    // 1000. Only the status request gets a reply.
    SimController sim;
    uint8_t c = 0;
    const Bytes req = request(ID_PARAM, c, 0, PARAM_READ);
    sim.feed(req.data(), 8, 0);  // the client stops half way
    const Bytes next = request(ID_STATUS, c);
    sim.feed(next.data(), next.size(), 1000);
    const auto r = parse(joined(sim.takeWrites(1000)));
    QCOMPARE(int(r.size()), 1);
    QCOMPARE(int(r[0].type), int(ID_STATUS));
}

void TestSim::ownCounterAdvancesByTwoThroughWrap()
{
    // The unit's own counter starts at 1 and goes up by 2 modulo 256, so reply 127 carries 1 + 254
    // = 255 and reply 128 wraps to 257 mod 256 = 1. Over 260 replies only odd values appear.
    SimController sim;
    uint8_t c = 0;
    std::vector<int> counters;
    for (int i = 0; i < 260; ++i) {
        const auto r = ask(sim, request(ID_STATUS, c));
        QCOMPARE(int(r.size()), 1);
        counters.push_back(r[0].mcnt);
    }
    QCOMPARE(counters[0], 1);
    QCOMPARE(counters[127], 255);
    QCOMPARE(counters[128], 1);
    for (size_t i = 1; i < counters.size(); ++i)
        QCOMPARE((counters[i - 1] + 2) % 256, counters[i]);
}

void TestSim::echoCounterMode()
{
    // Starting at 250 makes the request counters wrap during the loop. Each reply must carry
    // exactly the counter of its own request.
    SimFaults f;
    f.echoCounter = true;
    SimController sim(f);
    uint8_t c = 250;
    for (int i = 0; i < 5; ++i) {
        const Bytes req = request(ID_STATUS, c);
        const auto r = ask(sim, req);
        QCOMPARE(int(r.size()), 1);
        QCOMPARE(int(r[0].mcnt), int(req[OFS_MCNT]));
    }
}

void TestSim::dropEveryNth()
{
    // With every second reply dropped, the counters 3 and 7 are used up but never seen, so the
    // client receives only 1 and 5.
    SimFaults f;
    f.dropEvery = 2;
    SimController sim(f);
    uint8_t c = 0;
    std::vector<int> counters;
    for (int i = 0; i < 4; ++i) {
        for (const auto& r : ask(sim, request(ID_STATUS, c)))
            counters.push_back(r.mcnt);
    }
    // Replies 2 and 4 are lost on the line; the unit had spent their counters.
    QCOMPARE(counters, (std::vector<int>{1, 5}));
    QCOMPARE(sim.repliesDropped(), 2);
}

void TestSim::cutShortEveryNth()
{
    // Every second status reply is cut to 50 bytes. The stub still counts in repliesBuilt, which
    // ends at 3.
    SimFaults f;
    f.cutShortEvery = 2;
    f.cutShortBytes = 50;
    SimController sim(f);
    uint8_t c = 0;
    std::vector<Bytes> sent;
    for (int i = 0; i < 3; ++i) {
        const Bytes req = request(ID_STATUS, c);
        sim.feed(req.data(), req.size(), 0);
        sent.push_back(joined(sim.takeWrites(0)));
    }
    QCOMPARE(int(sent[0].size()), int(SimController::STATUS_REPLY_LENGTH));
    QCOMPARE(int(sent[1].size()), 50);
    QCOMPARE(int(sent[2].size()), int(SimController::STATUS_REPLY_LENGTH));
    // The stub is the start of a whole reply: it announces the full length.
    QCOMPARE(int(sent[1][OFS_LENGTH]), int(SimController::STATUS_REPLY_LENGTH));
    QCOMPARE(sim.repliesBuilt(), 3);
}

void TestSim::dropWithProbabilityIsSeeded()
{
    // The same seed gives the same answered and dropped pattern. With 0.3, the answered count must
    // fall between 80 and 190 of 200; 1.0 drops every reply and 0.0 drops none.
    auto run = [](double p, uint32_t seed) {
        SimFaults f;
        f.dropProbability = p;
        f.seed = seed;
        SimController sim(f);
        uint8_t c = 0;
        std::vector<int> got;
        for (int i = 0; i < 200; ++i)
            got.push_back(int(ask(sim, request(ID_STATUS, c)).size()));
        return got;
    };
    const auto a = run(0.3, 7);
    QCOMPARE(run(0.3, 7), a);  // the same seed drops the same replies
    const int answered = int(std::count(a.begin(), a.end(), 1));
    QVERIFY2(answered > 80 && answered < 190, qPrintable(QString::number(answered)));
    const auto all = run(1.0, 7);
    QCOMPARE(int(std::count(all.begin(), all.end(), 1)), 0);
    const auto none = run(0.0, 7);
    QCOMPARE(int(std::count(none.begin(), none.end(), 1)), 200);
}

void TestSim::lateReplyHeldBackInOrder()
{
    // Version is fed at 0 and due at 500; status is fed at 100 and would be due at 600. Nothing
    // comes out at 499, version alone at 500 and status at 600, after which nextDueMs is -1.
    SimFaults f;
    f.lateEvery = 1;
    f.lateDelayMs = 500;
    SimController sim(f);
    uint8_t c = 0;
    const Bytes a = request(ID_VERSION, c);
    sim.feed(a.data(), a.size(), 0);
    QVERIFY(sim.takeWrites(0).empty());
    QCOMPARE(sim.nextDueMs(), int64_t(500));
    const Bytes b = request(ID_STATUS, c);
    sim.feed(b.data(), b.size(), 100);
    QVERIFY(sim.takeWrites(499).empty());
    auto r = parse(joined(sim.takeWrites(500)));
    QCOMPARE(int(r.size()), 1);
    QCOMPARE(int(r[0].type), int(ID_VERSION));
    r = parse(joined(sim.takeWrites(600)));
    QCOMPARE(int(r.size()), 1);
    QCOMPARE(int(r[0].type), int(ID_STATUS));
    QCOMPARE(sim.nextDueMs(), int64_t(-1));
}

void TestSim::duplicatedCounter()
{
    // Every second reply repeats the counter of the reply before it, and the next one resumes 2
    // above it, giving 1, 1, 3, 3.
    SimFaults f;
    f.duplicateEvery = 2;
    SimController sim(f);
    uint8_t c = 0;
    std::vector<int> counters;
    for (int i = 0; i < 4; ++i)
        counters.push_back(ask(sim, request(ID_STATUS, c)).at(0).mcnt);
    QCOMPARE(counters, (std::vector<int>{1, 1, 3, 3}));
}

void TestSim::wrongVersionByte()
{
    // The second reply carries version 2 instead of 3, and its check sum still matches.
    SimFaults f;
    f.wrongVersionEvery = 2;
    SimController sim(f);
    uint8_t c = 0;
    const auto first = ask(sim, request(ID_STATUS, c));
    const auto second = ask(sim, request(ID_STATUS, c));
    QCOMPARE(int(first.at(0).version), 3);
    QCOMPARE(int(second.at(0).version), 2);
    QVERIFY(second.at(0).crcOk);  // a well-formed frame, only the version is off
}

void TestSim::noiseAroundReplies()
{
    // A magic at index 1 or later proves noise comes before the reply, and magic + 91 < size
    // proves noise comes after the 91-byte status frame. Noise of 1 to 8 bytes on each side gives
    // 2 to 16 bytes outside. A total above 40 over 20 rounds means the amount is not always the
    // minimum.
    SimFaults f;
    f.noiseMax = 8;
    SimController sim(f);
    uint8_t c = 0;
    int totalOutside = 0;
    for (int i = 0; i < 20; ++i) {
        const Bytes req = request(ID_STATUS, c);
        sim.feed(req.data(), req.size(), 0);
        const Bytes out = joined(sim.takeWrites(0));
        int outside = 0;
        const auto r = parse(out, &outside);
        QCOMPARE(int(r.size()), 1);  // the noise never forms a frame of its own
        QVERIFY(r[0].crcOk);
        const QByteArray data(reinterpret_cast<const char*>(out.data()), int(out.size()));
        QVERIFY(findMagic(data) >= 1);  // noise before ...
        QVERIFY(findMagic(data) + 91 < data.size());  // ... and after
        QVERIFY(outside >= 2 && outside <= 16);
        totalOutside += outside;
    }
    QVERIFY(totalOutside > 40);
}

void TestSim::splitInto64ByteWrites()
{
    // A 91-byte status reply leaves as 64 bytes at time 0 and the remaining 91 - 64 = 27 bytes at
    // 5, which is the split gap. Joined, the two parts parse as one valid frame.
    SimFaults f;
    f.splitWrites = true;
    f.splitGapMs = 5;
    SimController sim(f);
    uint8_t c = 0;
    const Bytes req = request(ID_STATUS, c);
    sim.feed(req.data(), req.size(), 0);
    auto first = sim.takeWrites(0);
    QCOMPARE(int(first.size()), 1);
    QCOMPARE(int(first[0].size()), 64);
    QCOMPARE(sim.nextDueMs(), int64_t(5));
    auto second = sim.takeWrites(5);
    QCOMPARE(int(second.size()), 1);
    QCOMPARE(int(second[0].size()), 27);
    first.insert(first.end(), second.begin(), second.end());
    const auto r = parse(joined(first));
    QCOMPARE(int(r.size()), 1);
    QVERIFY(r[0].crcOk);
}

void TestSim::twoRepliesInOneWrite()
{
    // The first reply is held with no due time, then leaves together with the second reply in a
    // single write.
    SimFaults f;
    f.pairReplies = true;
    SimController sim(f);
    uint8_t c = 0;
    const Bytes a = request(ID_VERSION, c);
    sim.feed(a.data(), a.size(), 0);
    QVERIFY(sim.takeWrites(0).empty());
    QVERIFY(sim.holdsReplyForPair());
    QVERIFY(!sim.hasPendingOutput());  // nothing scheduled: no due time to wait for
    QCOMPARE(sim.nextDueMs(), int64_t(-1));
    const Bytes b = request(ID_STATUS, c);
    sim.feed(b.data(), b.size(), 10);
    const auto writes = sim.takeWrites(10);
    QCOMPARE(int(writes.size()), 1);
    const auto r = parse(writes[0]);
    QCOMPARE(int(r.size()), 2);
    QCOMPARE(int(r[0].type), int(ID_VERSION));
    QCOMPARE(int(r[1].type), int(ID_STATUS));
}

void TestSim::hangupRequestEveryNth()
{
    // The hangup request is raised by the second request. Taking it clears it, so a second take
    // returns false.
    SimFaults f;
    f.hangupAfter = 2;
    SimController sim(f);
    uint8_t c = 0;
    ask(sim, request(ID_STATUS, c));
    QVERIFY(!sim.takeHangupRequest());
    ask(sim, request(ID_STATUS, c));
    QVERIFY(sim.takeHangupRequest());
    QVERIFY(!sim.takeHangupRequest());  // once per trigger
}

// ----------------------------------------------------------------------------

void TestSim::ptyAnswersClient()
{
    // Without a link, the client opens the slave path directly. The motor manufacturer written
    // through the terminal lands in params().
    SimController sim;
    PtyServer server(&sim);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QVERIFY(server.slavePath().startsWith("/dev/pts/"));
    QCOMPARE(server.clientPath(), server.slavePath());

    TerminalClient client;
    QVERIFY(client.open(server.clientPath()));
    uint8_t c = 0;
    QVERIFY(client.send(request(ID_PARAM, c, 55, PARAM_WRITE, 4)));
    Reply r;
    QVERIFY(client.readReply(r, true));
    QCOMPARE(int(r.type), int(ID_PARAM));
    QVERIFY(r.payload[0] & 4);
    QCOMPARE(int(sim.params().bytes[PB_MOTOR_MANUF]), 4);
}

void TestSim::ptyClientMayReopenRepeatedly()
{
    // The server's own slave descriptor keeps the master readable after a
    // client closes; without it the master reports end of file and the
    // server stops listening, so a later client would go unanswered.
    SimController sim;
    PtyServer server(&sim);
    QVERIFY(server.start());
    uint8_t c = 0;
    for (int round = 0; round < 4; ++round) {
        TerminalClient client;
        QVERIFY(client.open(server.clientPath()));
        QVERIFY(client.send(request(ID_STATUS, c)));
        Reply r;
        QVERIFY2(client.readReply(r, true), qPrintable(QString("round %1").arg(round)));
        QCOMPARE(int(r.type), int(ID_STATUS));
        client.close();
        // Let the server see the close before the next client comes.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QCOMPARE(sim.requestCount(ID_STATUS), 4);
}

void TestSim::ptyHangupAndReturnThroughStableLink()
{
    // The first request triggers a hangup. The test waits for lineDown, then lineUp, through a
    // symlink whose target changes.
    SimFaults f;
    f.hangupAfter = 1;
    f.hangupMs = 300;
    SimController sim(f);
    PtyServer server(&sim);
    const QString link = QDir::current().absoluteFilePath("controller-link");
    QVERIFY2(server.start(link), qPrintable(server.errorString()));
    QCOMPARE(server.clientPath(), link);
    QCOMPARE(QFileInfo(link).symLinkTarget(), server.slavePath());
    QSignalSpy down(&server, &PtyServer::lineDown);
    QSignalSpy up(&server, &PtyServer::lineUp);

    TerminalClient client;
    QVERIFY(client.open(link));
    uint8_t c = 0;
    QVERIFY(client.send(request(ID_STATUS, c)));
    // The unit answers, then the line drops: the client sees it hung up.
    QVERIFY(client.waitHangup());
    QTRY_COMPARE_WITH_TIMEOUT(down.count(), 1, kWaitMs);
    QVERIFY(!server.isUp());
    // The link must be gone while the line is down. This is checked only if lineUp has not fired
    // yet, since the link comes back with the line.
    if (up.isEmpty())
        QVERIFY(!pathExists(link));  // gone while down, like an unplugged port
    client.close();

    QTRY_COMPARE_WITH_TIMEOUT(up.count(), 1, kWaitMs);
    QVERIFY(server.isUp());
    QCOMPARE(QFileInfo(link).symLinkTarget(), server.slavePath());
    // Clears the fault, so the next request does not drop the line again before the reply is read.
    sim.setFaults(SimFaults());  // stay up while this client reads
    QVERIFY(client.open(link));
    QVERIFY(client.send(request(ID_VERSION, c)));
    Reply r;
    QVERIFY(client.readReply(r, true));
    QCOMPARE(int(r.type), int(ID_VERSION));
    // Counter 1 even though the unit answered before the hangup.
    QCOMPARE(int(r.mcnt), 1);  // a restarted unit counts from the start

    // stop() removes the link.
    server.stop();
    QVERIFY(!pathExists(link));
}

// ----------------------------------------------------------------------------

namespace {

// Resolves the program inside the directory named by QUORVEL_BIN_DIR.
QString simProgram()
{
    return QDir(qEnvironmentVariable("QUORVEL_BIN_DIR")).absoluteFilePath("quorvel-sim");
}

} // namespace

// The program prints the terminal path as its first line on stdout. Three client sessions read 1,
// 3 and 5, so the unit keeps counting across reopens. readReply skips the event loop because the
// server runs in another process.
void TestSim::programServesIndependentClient()
{
    QProcess sim;
    sim.setProcessChannelMode(QProcess::SeparateChannels);
    sim.start(simProgram(), {"--split"});
    QVERIFY2(sim.waitForStarted(kWaitMs), qPrintable(sim.errorString()));
    QDeadlineTimer deadline(kWaitMs);
    while (!sim.canReadLine() && !deadline.hasExpired())
        sim.waitForReadyRead(200);
    QVERIFY(sim.canReadLine());
    const QString path = QString::fromLocal8Bit(sim.readLine()).trimmed();
    QVERIFY2(path.startsWith('/'), qPrintable(path));

    uint8_t c = 0;
    for (int round = 0; round < 3; ++round) {
        TerminalClient client;
        QVERIFY(client.open(path));
        QVERIFY(client.send(request(ID_STATUS, c)));
        Reply r;
        QVERIFY2(client.readReply(r, false), qPrintable(QString("round %1").arg(round)));
        QCOMPARE(int(r.type), int(ID_STATUS));
        QCOMPARE(int(r.length), 91);
        QCOMPARE(int(r.version), 3);
        QVERIFY(r.crcOk);
        QCOMPARE(int(r.mcnt), 1 + 2 * round);
        QCOMPARE(int(r.payload[77]), 10);
    }

    // SIGTERM must end the program normally with exit code 0.
    sim.terminate();  // SIGTERM
    QVERIFY(sim.waitForFinished(kWaitMs));
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 0);
}

// Help must list every option. A non-numeric count or an ill-formed identity makes the program
// exit with 2, and the bad count prints no terminal path on stdout.
void TestSim::programHelpAndBadOptions()
{
    QProcess help;
    help.start(simProgram(), {"--help"});
    QVERIFY(help.waitForFinished(kWaitMs));
    QCOMPARE(help.exitCode(), 0);
    const QString text = QString::fromLocal8Bit(help.readAllStandardOutput());
    for (const char* option : {"--drop-every", "--drop-probability", "--late-every", "--late-ms", "--duplicate-every",
                               "--wrong-version-every", "--noise", "--cut-short-every", "--cut-short-bytes", "--split", "--pair", "--hangup-after",
                               "--hangup-ms", "--echo-counter", "--link", "--seed", "--dfu-state", "--dfu-absent",
                               "--dfu-appear-after", "--dfu-write-error-block", "--dfu-busy",
                               "--dfu-leave-after-last-block", "--dfu-reenumerate", "--dfu-silent-block",
                               "--dfu-identity"})
        QVERIFY2(text.contains(QLatin1String(option)), option);

    QProcess bad;
    bad.start(simProgram(), {"--drop-every", "many"});
    QVERIFY(bad.waitForFinished(kWaitMs));
    QCOMPARE(bad.exitStatus(), QProcess::NormalExit);
    QCOMPARE(bad.exitCode(), 2);
    QVERIFY(bad.readAllStandardOutput().isEmpty());  // no path for a client to open

    QProcess badIdentity;
    badIdentity.start(simProgram(), {"--dfu-identity", "3f41-6a2c"});
    QVERIFY(badIdentity.waitForFinished(kWaitMs));
    QCOMPARE(badIdentity.exitCode(), 2);
}

// QTEST_GUILESS_MAIN creates a QCoreApplication, which the processEvents calls and signal spies in
// these tests need.
QTEST_GUILESS_MAIN(TestSim)
#include "test_sim.moc"
