// The serial channel over a real pseudo-terminal: the test plays the device
// on the master side, the channel opens the slave side by path.

#include "debuglines.h"
#include "link/frame.h"
#include "link/vcom.h"
#include "ptypair.h"
#include "settings/settingsmanager.h"

#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <grp.h>
#include <thread>
#include <unistd.h>

namespace {

// Upper bound in milliseconds for every QTRY wait below; the macros return as soon as the
// condition holds, so the large value only matters when a test is about to fail.
constexpr int kWait = 20000;

// Fills length bytes with 0x41, writes the type at OFS_TYPE, then lets sealFrame finish the buffer
// in place with mcnt, so the tests get frames the channel accepts without spelling out any header
// bytes.
QByteArray makeFrame(uint8_t type, int length, uint8_t mcnt = 2)
{
    QByteArray f(length, 0x41);
    f[OFS_TYPE] = char(type);
    sealFrame(reinterpret_cast<uint8_t*>(f.data()), length, mcnt);
    return f;
}

// Pops until RingPop reports nothing left and returns the bytes in pop order, so a comparison
// against the sent bytes also checks ordering and leaves the ring empty.
QByteArray drainRing(VCom& vcom)
{
    QByteArray out;
    uint8_t b;
    while (vcom.RingPop(&b))
        out.append(char(b));
    return out;
}

// Returns the QSerialPort child the channel owns, or null if it has none, so a test can check the
// real port's state separately from what IsOpen reports.
QSerialPort* portOf(VCom& vcom)
{
    return vcom.findChild<QSerialPort*>();
}

// Writes the five line settings as the display strings the settings hold, for example "115200
// baud" and "8 bit", before any channel opens a port.
void storeLine(SettingsManager& s, const QString& baud, const QString& data, const QString& parity,
               const QString& stop, const QString& flow)
{
    s.SetValue("VCom", "Baudrate", baud);
    s.SetValue("VCom", "Databits", data);
    s.SetValue("VCom", "Parity", parity);
    s.SetValue("VCom", "Stopbits", stop);
    s.SetValue("VCom", "FlowControl", flow);
}

// An enumerator that lists no ports, so each test names the port itself by path.
VCom::PortEnumerator noPorts()
{
    return [] { return QStringList(); };
}

// The channel's session-log entries.
struct LogSink
{
    // Every sig_Log text in arrival order; the other two signal arguments are ignored.
    QStringList texts;
    // Kept so the destructor can disconnect: the lambda captures this, and without the disconnect
    // a later log signal from the channel would write into a destroyed sink.
    QMetaObject::Connection connection;
    explicit LogSink(VCom& vcom)
    {
        connection = QObject::connect(&vcom, &VCom::sig_Log, [this](QString t, int, QString) { texts << t; });
    }
    ~LogSink() { QObject::disconnect(connection); }
    // Counts entries that start with prefix, so trailing detail such as a path or an error text
    // can differ; a result of 1 means exactly one such entry.
    int count(const QString& prefix) const
    {
        int n = 0;
        for (const QString& t : texts)
            n += t.startsWith(prefix) ? 1 : 0;
        return n;
    }
};

} // namespace

using Chunks = QList<QByteArray>;

// QtTest calls init before and cleanup after every slot below, and runs each data-driven slot once
// per row of its _data slot.
class TestVCom : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void openAppliesStoredLineParameters_data();
    void openAppliesStoredLineParameters();
    void receivesFramesIntoRing_data();
    void receivesFramesIntoRing();
    void fullRingTakesWholeFrameOrNothing();
    void ringCarriesFramesToAnotherThread();
    void transmitStartsReplyTimerOnce();
    void bootLoaderSignalAfterItsWrite();
    void newConnectionStartsWithEmptyReceiveState();
    void offlineTouchesNoPort();
    void hangUpClosesAndReopensOnce();
    void resourceErrorReopensOnce();
    void errorTable_data();
    void errorTable();
    void missingDeviceIsReported();
    void permissionHintNamesTheGroup();

private:
    // A fresh instance per test, created in init and deleted in cleanup; every channel in a test
    // is a local, so it is gone before the pointer is deleted.
    SettingsManager* settings = nullptr;
};

void TestVCom::initTestCase()
{
    // Runs once before any test: registers the message and serial error types so QSignalSpy can
    // record signals that carry them, and installs the debug line capture all the
    // countStartingWith checks read.
    registerMessageTypes();
    qRegisterMetaType<QSerialPort::SerialPortError>();
    DebugLines::install();
}

void TestVCom::init()
{
    // Clears the captured lines first so each count covers only the current test; Offline "0"
    // makes the channel use the real port, and the stored line is 115200 8N1 without flow control.
    DebugLines::clear();
    settings = new SettingsManager;
    settings->SetValue("StartWindow", "Offline", "0");
    storeLine(*settings, "115200 baud", "8 bit", "None", "1", "Disable");
}

void TestVCom::cleanup()
{
    // On a failure prints at most the last 200 captured lines: with 350 lines the loop starts at
    // index 150, with 50 it starts at 0.
    if (QTest::currentTestFailed()) {
        const QStringList lines = DebugLines::all();
        for (int i = qMax(0, lines.size() - 200); i < lines.size(); ++i)
            fprintf(stderr, "  debug: %s\n", qPrintable(lines.at(i)));
    }
    delete settings;
    settings = nullptr;
}

void TestVCom::openAppliesStoredLineParameters_data()
{
    QTest::addColumn<QStringList>("line");  // baud, data bits, parity, stop bits, flow
    QTest::addColumn<speed_t>("speed");     // B0: not checked
    QTest::addColumn<bool>("twoStopBits");
    QTest::addColumn<bool>("softwareFlow");
    // A row name the stored line is expected to refuse; the expected line lists the refused values
    // in the order the settings are applied.
    QTest::addColumn<QString>("refused");  // the "Could not initialise: " line, or empty

    // "1.5" stop bits would silently become one stop bit here: refused and
    // reported, while everything else is applied.
    QTest::newRow("1.5 stop bits refused, rest applied")
        << QStringList{"9600 baud", "8 bit", "None", "1.5", "Disable"} << speed_t(B9600) << false << false
        << "Could not initialise: (\"1.5\")";
    // Values the pseudo-terminal accepts: nothing is refused and no "Could not initialise: " line
    // may appear.
    QTest::newRow("defaults") << QStringList{"115200 baud", "8 bit", "None", "1", "Disable"} << speed_t(B115200)
                              << false << false << QString();
    QTest::newRow("two stop bits") << QStringList{"57600 baud", "8 bit", "None", "2", "Disable"}
                                   << speed_t(B57600) << true << false << QString();
    // A pseudo-terminal keeps eight data bits and no parity whatever it is
    // told; the port reports that, and the values join the list in order.
    QTest::newRow("values the line refuses")
        << QStringList{"19200 baud", "7 bit", "Even", "1.5", "Disable"} << speed_t(B19200) << false << false
        << "Could not initialise: (\"7 bit\", \"Even\", \"1.5\")";
    // "fast baud" is not a known rate, so the speed column is B0 and goes unchecked; the valid "8
    // bit" and "1" do not join the list.
    QTest::newRow("unknown words refused in order")
        << QStringList{"fast baud", "8 bit", "Purple", "1", "Sometimes"} << speed_t(B0) << false << false
        << "Could not initialise: (\"fast baud\", \"Purple\", \"Sometimes\")";
    QTest::newRow("Xon/Xoff applied with a warning")
        << QStringList{"115200 baud", "8 bit", "None", "1", "Xon/Xoff"} << speed_t(B115200) << false << true
        << QString();
}

void TestVCom::openAppliesStoredLineParameters()
{
    QFETCH(QStringList, line);
    QFETCH(speed_t, speed);
    QFETCH(bool, twoStopBits);
    QFETCH(bool, softwareFlow);
    QFETCH(QString, refused);

    PtyPair pty;
    QVERIFY(pty.IsOk());
    // Stored before the channel is constructed, so the values are in the settings whenever the
    // channel reads them.
    storeLine(*settings, line[0], line[1], line[2], line[3], line[4]);
    VCom vcom(settings, noPorts());
    LogSink log(vcom);
    QVERIFY(vcom.OpenPort(pty.SlavePath()));
    QVERIFY(vcom.IsOpen());
    QCOMPARE(vcom.portName, pty.SlavePath());

    // Reads the slave's termios from the pseudo-terminal, which shows what actually reached the
    // line rather than what the channel thinks it set.
    termios tio;
    QVERIFY(pty.SlaveAttributes(&tio));
    if (speed != B0)
        QCOMPARE(cfgetospeed(&tio), speed);
    QCOMPARE(bool(tio.c_cflag & CSTOPB), twoStopBits);
    QCOMPARE(bool(tio.c_iflag & IXON), softwareFlow);

    // An empty column demands that no refusal was reported; otherwise exactly one matching line
    // must appear both in the debug output and in the session log.
    if (refused.isEmpty()) {
        QCOMPARE(DebugLines::countStartingWith("Could not initialise: "), 0);
    } else {
        QCOMPARE(DebugLines::countStartingWith(refused), 1);
        QCOMPARE(log.count(refused), 1);
    }
    // Software flow control eats 0x11, the length byte of parameter replies.
    QCOMPARE(log.count("Warning: flow control Xon/Xoff swallows the bytes 0x11 and 0x13"), softwareFlow ? 1 : 0);
}

void TestVCom::receivesFramesIntoRing_data()
{
    QTest::addColumn<Chunks>("chunks");  // written one by one, each read before the next
    QTest::addColumn<QByteArray>("ring");
    QTest::addColumn<QString>("logged");  // a session-log entry expected, or empty
    QTest::addColumn<QByteArray>("lastFrame");

    // param is 17 bytes and status 91 bytes; the rows below combine or split them.
    const QByteArray param = makeFrame(ID_PARAM, 17, 4);
    const QByteArray status = makeFrame(ID_STATUS, 91, 6);
    QTest::newRow("two frames in one write") << Chunks{param + status} << param + status << QString() << status;
    // 64 + 27 = 91, so neither read alone holds a whole frame and the channel must keep the first
    // part between reads.
    QTest::newRow("status split 64 + 27") << Chunks{status.left(64), status.mid(64)} << status << QString()
                                          << status;
    QTest::newRow("nine bytes with the magic, then the rest")
        << Chunks{param.left(9), param.mid(9)} << param << QString() << param;
    // The three bytes before the frame are dropped and logged; only the 17 frame bytes reach the
    // ring.
    QTest::newRow("noise before a frame") << Chunks{QByteArray::fromHex("FFEE11") + param} << param
                                          << "Noise dropped: 3 bytes before the frame magic" << param;
    QTest::newRow("no magic") << Chunks{QByteArray::fromHex("11223344556677")} << QByteArray() << "Unknown data"
                              << QByteArray();
    // A frame of type 0xFF ahead of a valid one leaves the ring empty, so the valid frame
    // following it is dropped as well.
    QTest::newRow("type 0xFF") << Chunks{makeFrame(0xFF, 10) + param} << QByteArray() << "Unknown message"
                               << QByteArray();
}

void TestVCom::receivesFramesIntoRing()
{
    QFETCH(Chunks, chunks);
    QFETCH(QByteArray, ring);
    QFETCH(QString, logged);
    QFETCH(QByteArray, lastFrame);

    PtyPair pty;
    QVERIFY(pty.IsOk());
    VCom vcom(settings, noPorts());
    LogSink log(vcom);
    QSignalSpy timer(&vcom, &VCom::sig_StartTimer);
    QVERIFY(vcom.OpenPort(pty.SlavePath()));

    // After each write the test waits until the slave side has consumed everything and pumps
    // events, so every chunk is handled in a read of its own and the split rows really arrive
    // split.
    for (const QByteArray& chunk : chunks) {
        QVERIFY(pty.Write(chunk));
        QTRY_COMPARE_WITH_TIMEOUT(pty.UnreadBySlave(), 0, kWait);
        QCoreApplication::processEvents();
    }
    if (!logged.isEmpty())
        QTRY_COMPARE_WITH_TIMEOUT(log.count(logged), 1, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(vcom.RingCount(), ring.size(), kWait);
    // Only a read that completes a frame stops the reply timer.
    QCOMPARE(timer.isEmpty(), ring.isEmpty());
    // Every recorded timer signal is a stop with arguments false and 0; a received frame never
    // starts the timer.
    for (const QList<QVariant>& args : timer) {
        QCOMPARE(args.at(0).toBool(), false);
        QCOMPARE(args.at(1).toInt(), 0);
    }
    QCOMPARE(drainRing(vcom), ring);
    QVERIFY(vcom.RingEmpty());

    // The last frame cut is the one the debug tab shows, nothing after it.
    uint8_t frame[256];
    QVERIFY(!vcom.GetFrame(frame));
    vcom.SetFrameSeen();
    QVERIFY(vcom.GetFrame(frame));
    QByteArray expected = lastFrame;
    expected.append(256 - lastFrame.size(), '\0');
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(frame), 256), expected);
}

void TestVCom::fullRingTakesWholeFrameOrNothing()
{
    PtyPair pty;
    QVERIFY(pty.IsOk());
    VCom vcom(settings, noPorts());
    LogSink log(vcom);
    QSignalSpy timer(&vcom, &VCom::sig_StartTimer);
    QVERIFY(vcom.OpenPort(pty.SlavePath()));

    // Pushed straight into the ring so that the following 10-byte frame does not fit the remaining
    // space.
    const QByteArray filler(4090, 'x');
    QVERIFY(vcom.Ring().Push(reinterpret_cast<const uint8_t*>(filler.constData()), filler.size()));
    const QByteArray frame = makeFrame(ID_STATUS, 10, 8);

    // Five bytes would fit; a truncated frame would corrupt the next one too.
    QVERIFY(pty.Write(frame));
    QTRY_COMPARE_WITH_TIMEOUT(log.count("Rx_Circular_Buffer is full"), 1, kWait);
    QCOMPARE(vcom.RingCount(), 4090);
    // A snapshot of the timer signals: the second write is known to be handled once a new stop
    // arrives, since only a completed frame emits one, and the ring must still hold 4090 bytes.
    const int reads = timer.count();
    QVERIFY(pty.Write(frame));
    QTRY_VERIFY_WITH_TIMEOUT(timer.count() > reads, kWait);
    QCOMPARE(vcom.RingCount(), 4090);
    QCOMPARE(log.count("Rx_Circular_Buffer is full"), 1);  // once per full spell

    // Once the manager has taken the bytes, frames go in whole again.
    QCOMPARE(drainRing(vcom), filler);
    QVERIFY(pty.Write(frame));
    QTRY_COMPARE_WITH_TIMEOUT(vcom.RingCount(), frame.size(), kWait);
    QCOMPARE(drainRing(vcom), frame);
}

void TestVCom::ringCarriesFramesToAnotherThread()
{
    // The manager thread reads the ring while the GUI thread fills it; the
    // refresh thread polls the line state at the same time.
    PtyPair pty;
    QVERIFY(pty.IsOk());
    VCom vcom(settings, noPorts());
    QVERIFY(vcom.OpenPort(pty.SlavePath()));

    // 20 batches of 20 status frames of 91 bytes each, 400 frames or 36400 bytes in all.
    constexpr int batches = 20;
    constexpr int perBatch = 20;
    QByteArray sent;
    std::atomic<int> received{0};
    std::atomic<bool> stop{false};
    QByteArray got;  // owned by the consumer until it is joined
    // Pops every available byte, publishes the running total through received for the GUI thread
    // to wait on, and calls CheckLineError on every pass the way the refresh thread does, so
    // reads, pops and line checks overlap.
    std::thread consumer([&] {
        uint8_t b;
        while (!stop.load()) {
            bool any = false;
            while (!vcom.RingEmpty() && vcom.RingCount() > 0 && vcom.RingPop(&b)) {
                got.append(char(b));
                any = true;
            }
            received.store(got.size());
            vcom.CheckLineError();
            if (!any)
                std::this_thread::yield();
        }
    });
    // Stops and joins the consumer on every way out, failures included.
    struct Joiner
    {
        // References to the flag and thread declared above, so the destructor acts on the real
        // objects.
        std::atomic<bool>& stop;
        std::thread& thread;
        // Runs when the test returns early on a failed QVERIFY; after the explicit join at the end
        // the thread is no longer joinable and this does nothing.
        ~Joiner()
        {
            stop.store(true);
            if (thread.joinable())
                thread.join();
        }
    } joiner{stop, consumer};
    // Each batch waits until the consumer has popped everything sent so far, so at most 20 frames
    // (1820 bytes) are in flight and the ring never fills.
    for (int batch = 0; batch < batches; ++batch) {
        QByteArray chunk;
        for (int i = 0; i < perBatch; ++i)
            chunk += makeFrame(ID_STATUS, 91, uint8_t(2 * (batch * perBatch + i)));
        sent += chunk;
        QVERIFY(pty.Write(chunk));
        QTRY_COMPARE_WITH_TIMEOUT(received.load(), sent.size(), kWait);
    }
    // Stopped and joined before got is read, since until then the consumer thread owns it.
    stop.store(true);
    consumer.join();
    QCOMPARE(got, sent);
}

void TestVCom::transmitStartsReplyTimerOnce()
{
    PtyPair pty;
    QVERIFY(pty.IsOk());
    VCom vcom(settings, noPorts());
    QSignalSpy timer(&vcom, &VCom::sig_StartTimer);
    QVERIFY(vcom.OpenPort(pty.SlavePath()));

    const QByteArray a = makeFrame(ID_STATUS, 10, 2);
    const QByteArray b = makeFrame(ID_VERSION, 10, 4);
    // Two requests in a row start the timer once, with true and 2000 as its arguments, while both
    // frames are still written.
    QVERIFY(vcom.procSerialDataTransfer(a, true));
    QVERIFY(vcom.procSerialDataTransfer(b, true));
    QCOMPARE(timer.count(), 1);
    QCOMPARE(timer.first(), (QVariantList{true, 2000}));

    QByteArray written;
    // Keeps reading the master side until both 10-byte frames, 20 bytes, have arrived, then checks
    // they came in order and unchanged.
    QTRY_VERIFY_WITH_TIMEOUT((written += pty.ReadNow()).size() >= a.size() + b.size(), kWait);
    QCOMPARE(written, a + b);

    // A reply stops the timer; the next request starts it again.
    QVERIFY(pty.Write(makeFrame(ID_STATUS, 91)));
    QTRY_COMPARE_WITH_TIMEOUT(timer.count(), 2, kWait);
    QCOMPARE(timer.last(), (QVariantList{false, 0}));
    QVERIFY(vcom.procSerialDataTransfer(a, true));
    QCOMPARE(timer.count(), 3);
    QCOMPARE(timer.last(), (QVariantList{true, 2000}));

    // A write that does not ask for the timer leaves it alone.
    QVERIFY(pty.Write(makeFrame(ID_STATUS, 91)));
    QTRY_COMPARE_WITH_TIMEOUT(timer.count(), 4, kWait);
    // Passing false neither starts nor stops the timer, so the count stays at 4.
    QVERIFY(vcom.procSerialDataTransfer(a, false));
    QCOMPARE(timer.count(), 4);

    // Opening or closing forgets a running timer, so the next connection's
    // first request starts it.
    QVERIFY(vcom.procSerialDataTransfer(a, true));
    QCOMPARE(timer.count(), 5);
    QVERIFY(vcom.OpenPort(pty.SlavePath()));
    QVERIFY(vcom.procSerialDataTransfer(a, true));
    QCOMPARE(timer.count(), 6);
    QVERIFY(vcom.Close());
    QVERIFY(vcom.OpenPort(pty.SlavePath()));
    QVERIFY(vcom.procSerialDataTransfer(a, true));
    QCOMPARE(timer.count(), 7);

    // A transmission starts a new exchange: the last frame is stale.
    vcom.SetFrameSeen();
    uint8_t frame[256];
    QVERIFY(vcom.GetFrame(frame));
    // The return value is ignored here; only the effect on GetFrame is checked.
    vcom.procSerialDataTransfer(a, false);
    QVERIFY(!vcom.GetFrame(frame));

    // Nothing is sent on a closed port, and that is not reported as success.
    QVERIFY(vcom.Close());
    QVERIFY(!vcom.procSerialDataTransfer(a, true));
}

void TestVCom::bootLoaderSignalAfterItsWrite()
{
    PtyPair pty;
    QVERIFY(pty.IsOk());
    VCom vcom(settings, noPorts());
    QSignalSpy sent(&vcom, &VCom::sig_BootLoaderMode_Sent);
    QVERIFY(vcom.OpenPort(pty.SlavePath()));
    // Marks the next transmission as the boot-loader command; the signal comes once that write has
    // gone out.
    vcom.SetBootLoaderSent();
    QVERIFY(vcom.procSerialDataTransfer(makeFrame(ID_STM_PROG, 10), false));
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, kWait);
    // Only the write that carried the boot-loader command signals.
    QVERIFY(vcom.procSerialDataTransfer(makeFrame(ID_STATUS, 10), false));
    QByteArray all;
    // Waits until both 10-byte frames have reached the master, then allows 50 ms more so a late
    // second signal would still be counted.
    QTRY_VERIFY_WITH_TIMEOUT((all += pty.ReadNow()).size() >= 20, kWait);
    QTest::qWait(50);
    QCOMPARE(sent.count(), 1);
}

void TestVCom::newConnectionStartsWithEmptyReceiveState()
{
    PtyPair pty;
    QVERIFY(pty.IsOk());
    VCom vcom(settings, noPorts());
    LogSink log(vcom);
    QVERIFY(vcom.OpenPort(pty.SlavePath()));

    // The last session ends with a reply in the ring and half a reply kept.
    const QByteArray old = makeFrame(ID_STATUS, 91, 10);
    // 91 + 40 = 131 bytes: one whole frame goes to the ring and 40 bytes of a second are held back
    // for the next read.
    QVERIFY(pty.Write(old + old.left(40)));
    QTRY_COMPARE_WITH_TIMEOUT(vcom.RingCount(), old.size(), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(DebugLines::countStartingWith("VCOM: RX incomplete frame kept for the next read: 40 of 91"), 1, kWait);

    // Opening again without closing first empties the ring, logs "Ooops" once and drops the 40
    // held bytes with a protocol error line.
    QVERIFY(vcom.OpenPort(pty.SlavePath()));
    QVERIFY(vcom.RingEmpty());
    QCOMPARE(log.count("Ooops"), 1);
    QCOMPARE(DebugLines::countStartingWith("VCOM: RX protocol error, incomplete frame of 40 bytes dropped"), 1);

    // The first reply of the new session arrives whole, not swallowed by the
    // old half frame.
    const QByteArray fresh = makeFrame(ID_VERSION, 74, 2);
    QVERIFY(pty.Write(fresh));
    QTRY_COMPARE_WITH_TIMEOUT(vcom.RingCount(), fresh.size(), kWait);
    QCOMPARE(drainRing(vcom), fresh);
}

void TestVCom::offlineTouchesNoPort()
{
    // Set before the channel is constructed; from then on opening, sending and closing succeed
    // without touching the port.
    settings->SetValue("StartWindow", "Offline", "1");
    PtyPair pty;
    QVERIFY(pty.IsOk());
    VCom vcom(settings, noPorts());
    LogSink log(vcom);
    QSignalSpy timer(&vcom, &VCom::sig_StartTimer);
    QSignalSpy status(&vcom, &VCom::sig_SignalStatus);

    // Even a path that does not exist opens offline: IsOpen is true while the real port stays
    // closed.
    QVERIFY(vcom.OpenPort(pty.SlavePath()));
    QVERIFY(vcom.OpenPort("/dev/quorvel-no-such-port"));
    QVERIFY(vcom.IsOpen());
    QVERIFY(!portOf(vcom)->isOpen());
    QVERIFY(vcom.procSerialDataTransfer(makeFrame(ID_STATUS, 10), true));
    QVERIFY(vcom.procSerialDataTransfer(QByteArray("AT\r\n"), false, 1));
    QVERIFY(vcom.Close());
    QVERIFY(!vcom.CheckLineError());
    // Gives any stray write 100 ms to arrive before checking that the master received nothing.
    QTest::qWait(100);
    QCOMPARE(pty.ReadNow(), QByteArray());
    QVERIFY(!portOf(vcom)->isOpen());
    QCOMPARE(status.count(), 0);
    QCOMPARE(log.count("DeviceNotFoundError"), 0);

    // Simulated replies take the same road as received bytes.
    const QByteArray reply = makeFrame(ID_STATUS, 91);
    // The 64 + 27 split is assembled like a real two-part read; the earlier send with true is the
    // only start among the timer signals.
    vcom.InjectReceived(reply.left(64));
    vcom.InjectReceived(reply.mid(64));
    QCOMPARE(drainRing(vcom), reply);
    QCOMPARE(timer.count(), 1);  // stopped by the part that completes the frame
    QCOMPARE(timer.last(), (QVariantList{false, 0}));
}

void TestVCom::hangUpClosesAndReopensOnce()
{
    PtyPair pty;
    QVERIFY(pty.IsOk());
    VCom vcom(settings, noPorts());
    LogSink log(vcom);
    QSignalSpy exceptions(&vcom, &VCom::sig_ComExceptionError);
    QVERIFY(vcom.OpenPort(pty.SlavePath()));
    // A frame is received before the hang-up, so the loss follows data on this connection.
    QVERIFY(pty.Write(makeFrame(ID_STATUS, 10)));
    QTRY_COMPARE_WITH_TIMEOUT(vcom.RingCount(), 10, kWait);

    pty.HangUp();
    // Counts both outcomes, so the check holds whether or not the reopen succeeds on the hung-up
    // line.
    auto reopenAttempts = [] { return DebugLines::countStartingWith("Reopened ") + DebugLines::countStartingWith("Could NOT reopen "); };
    QTRY_COMPARE_WITH_TIMEOUT(reopenAttempts(), 1, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!vcom.IsOpen(), kWait);
    QVERIFY(exceptions.count() >= 1);

    // A dead line must not keep the channel busy: nothing repeats.
    const int errors = DebugLines::countStartingWith("Serial port error: ");
    QTest::qWait(500);
    QCOMPARE(reopenAttempts(), 1);
    QCOMPARE(DebugLines::countStartingWith("Serial port error: "), errors);
    QVERIFY(errors <= 2);
    QVERIFY(!vcom.IsOpen());
}

void TestVCom::resourceErrorReopensOnce()
{
    PtyPair pty;
    QVERIFY(pty.IsOk());
    VCom vcom(settings, noPorts());
    LogSink log(vcom);
    QSignalSpy status(&vcom, &VCom::sig_SignalStatus);
    QSignalSpy exceptions(&vcom, &VCom::sig_ComExceptionError);
    QVERIFY(vcom.OpenPort(pty.SlavePath()));
    // Paths in the reopen debug lines appear in double quotes; the session log entry uses the bare
    // path.
    const QString quoted = '"' + pty.SlavePath() + '"';

    // Called directly to simulate the loss; unlike the errors in the table, a ResourceError emits
    // no sig_SignalStatus but one exception signal.
    vcom.procExceptionInSerial(QSerialPort::ResourceError);
    QCOMPARE(status.count(), 0);
    QCOMPARE(exceptions.count(), 1);
    QCOMPARE(log.count("ResourceError: " + pty.SlavePath() + " ("), 1);
    QCOMPARE(log.count("Exception / LineError: "), 1);
    QTRY_COMPARE_WITH_TIMEOUT(DebugLines::countStartingWith("Reopened " + quoted + "!"), 1, kWait);
    QVERIFY(vcom.IsOpen());

    // Lost again before any data came: no second reopen, the port stays closed
    // and the connection control takes over.
    vcom.procExceptionInSerial(QSerialPort::ResourceError);
    QTRY_COMPARE_WITH_TIMEOUT(DebugLines::countStartingWith("Port " + quoted + " lost again, not reopened"), 1, kWait);
    QVERIFY(!vcom.IsOpen());
    QCOMPARE(DebugLines::countStartingWith("Reopened "), 1);

    // After a fresh open and data received, a loss is reopened again.
    QVERIFY(vcom.OpenPort(pty.SlavePath()));
    vcom.procExceptionInSerial(QSerialPort::ResourceError);
    QTRY_COMPARE_WITH_TIMEOUT(DebugLines::countStartingWith("Reopened "), 2, kWait);
    QVERIFY(pty.Write(makeFrame(ID_STATUS, 10)));
    QTRY_COMPARE_WITH_TIMEOUT(vcom.RingCount(), 10, kWait);
    vcom.procExceptionInSerial(QSerialPort::ResourceError);
    QTRY_COMPARE_WITH_TIMEOUT(DebugLines::countStartingWith("Reopened "), 3, kWait);
    QVERIFY(vcom.IsOpen());
}

void TestVCom::errorTable_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("debugLine");  // empty: no report at all
    QTest::addColumn<bool>("exception");     // sig_ComExceptionError

    // These three produce neither a debug line, a session log entry nor an exception signal.
    QTest::newRow("none") << int(QSerialPort::NoError) << QString() << false;
    QTest::newRow("timeout") << int(QSerialPort::TimeoutError) << QString() << false;
    QTest::newRow("not open") << int(QSerialPort::NotOpenError) << QString() << false;
    QTest::newRow("device not found") << int(QSerialPort::DeviceNotFoundError)
                                      << "Serial port error: DeviceNotFoundError" << true;
    QTest::newRow("permission") << int(QSerialPort::PermissionError) << "Serial port error: PermissionError" << false;
    QTest::newRow("open") << int(QSerialPort::OpenError) << "Serial port error: OpenError" << false;
    QTest::newRow("parity") << int(QSerialPort::ParityError) << "Serial port error: ParityError" << true;
    QTest::newRow("framing") << int(QSerialPort::FramingError) << "Serial port error: FramingError" << true;
    QTest::newRow("break") << int(QSerialPort::BreakConditionError) << "Serial port error: BreakConditionError"
                           << false;
    QTest::newRow("write") << int(QSerialPort::WriteError) << "Serial port error: WriteError" << true;
    QTest::newRow("read") << int(QSerialPort::ReadError) << "Serial port error: ReadError" << true;
    QTest::newRow("unsupported") << int(QSerialPort::UnsupportedOperationError)
                                 << "Serial port error: UnsupportedOperationError" << false;
    QTest::newRow("unknown") << int(QSerialPort::UnknownError) << "Serial port error: UnknownError" << true;
}

void TestVCom::errorTable()
{
    QFETCH(int, error);
    QFETCH(QString, debugLine);
    QFETCH(bool, exception);

    // The channel is never opened; each error is fed in directly.
    VCom vcom(settings, noPorts());
    LogSink log(vcom);
    QSignalSpy status(&vcom, &VCom::sig_SignalStatus);
    QSignalSpy exceptions(&vcom, &VCom::sig_ComExceptionError);
    vcom.procExceptionInSerial(QSerialPort::SerialPortError(error));

    QCOMPARE(exceptions.count(), exception ? 1 : 0);
    // NoError leaves no trace: no status signal and nothing for CheckLineError to report.
    if (error == QSerialPort::NoError) {
        QCOMPARE(status.count(), 0);
        QVERIFY(!vcom.CheckLineError());
        return;
    }
    // Any other error emits one status signal with "LineError" first, true third and the error
    // code fourth.
    QCOMPARE(status.count(), 1);
    QCOMPARE(status.first().at(0).toString(), QString("LineError"));
    QCOMPARE(status.first().at(2).toBool(), true);
    QCOMPARE(status.first().at(3).toInt(), error);
    if (debugLine.isEmpty()) {
        QCOMPARE(DebugLines::countStartingWith("Serial port error: "), 0);
        QCOMPARE(log.texts, QStringList());
    } else {
        QCOMPARE(DebugLines::countStartingWith(debugLine), 1);
        QCOMPARE(log.count("Exception / LineError: "), 1);
    }
    // The refresh thread's once-a-second check reports it until it is read.
    QVERIFY(vcom.CheckLineError());
    QCOMPARE(status.count(), 2);
    QCOMPARE(status.last().at(3).toInt(), error);
    vcom.PortErrors();
    QVERIFY(!vcom.CheckLineError());
}

void TestVCom::missingDeviceIsReported()
{
    VCom vcom(settings, noPorts());
    LogSink log(vcom);
    QSignalSpy status(&vcom, &VCom::sig_SignalStatus);
    QSignalSpy exceptions(&vcom, &VCom::sig_ComExceptionError);
    // The open fails, but portName still records the requested path; one DeviceNotFoundError entry
    // is both signalled and kept for PortErrors.
    QVERIFY(!vcom.OpenPort("/dev/quorvel-no-such-port"));
    QVERIFY(!vcom.IsOpen());
    QCOMPARE(vcom.portName, QString("/dev/quorvel-no-such-port"));
    QCOMPARE(log.count("DeviceNotFoundError"), 1);
    QCOMPARE(exceptions.count(), 1);
    QCOMPARE(status.count(), 1);
    QCOMPARE(status.first().at(3).toInt(), int(QSerialPort::DeviceNotFoundError));
    QCOMPARE(DebugLines::countStartingWith("Device is not open!"), 1);
    QVERIFY(vcom.CheckLineError());
    QCOMPARE(vcom.PortErrors().size(), 1);
    QVERIFY(!vcom.CheckLineError());
}

void TestVCom::permissionHintNamesTheGroup()
{
    // An ordinary file named like a serial device stands in for the node whose group
    // permissionHint inspects.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString node = dir.filePath("ttyACM7");
    QFile f(node);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();

    struct group* dialout = ::getgrnam("dialout");
    // Only root can hand the file to the dialout group, so the group hint is checked only when
    // that group exists and the test runs as root.
    if (dialout && ::getuid() == 0) {
        QVERIFY(::chown(QFile::encodeName(node).constData(), uid_t(-1), dialout->gr_gid) == 0);
        const QString hint = permissionHint(node);
        QVERIFY2(hint.contains(node) && hint.contains("group dialout") && hint.contains("usermod -aG dialout"),
                 qPrintable(hint));
    }
    // Gives the file to group 0; for anyone but root the assertion passes regardless, and only
    // root checks the udev hint.
    QVERIFY(::chown(QFile::encodeName(node).constData(), uid_t(-1), 0) == 0 || ::getuid() != 0);
    if (::getuid() == 0) {
        const QString rootHint = permissionHint(node);
        QVERIFY2(rootHint.contains("udev rule") && rootHint.contains("dialout"), qPrintable(rootHint));
    }
    // No node at all: still a useful hint.
    QVERIFY(permissionHint(dir.filePath("gone")).contains("dialout"));
}

// Runs the tests under a QCoreApplication, so the channel's signals and port reads get an event
// loop without a GUI.
QTEST_GUILESS_MAIN(TestVCom)
#include "test_vcom.moc"
