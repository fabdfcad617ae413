// The USB bulk channel on the libusb stand-in: the channel's own code runs
// unchanged against a simulated controller on a simulated bus.

#include "debuglines.h"
#include "fakeusb.h"
#include "link/frame.h"
#include "link/libusbinterface.h"
#include "settings/settingsmanager.h"

#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <thread>

namespace {

// Upper bound for every wait in these tests; loops give up after it rather than hang.
constexpr int kWaitMs = 20000;

// A header-only status request; the caller's counter is handed to encodeFrame, so requests built
// from one variable share it.
QByteArray statusRequest(uint8_t& counter)
{
    MsgD_t m = makeMsgD(ID_STATUS);
    m.length = FRAME_HEADER_SIZE;
    return encodeFrame(m, counter);
}

// Reads until `count` bytes have arrived or the reads keep failing for long.
QByteArray readBytes(libusbinterface& usb, int count, int chunk = libusbinterface::ReadBufferSize)
{
    QByteArray got;
    QDeadlineTimer deadline(kWaitMs);
    while (got.size() < count && !deadline.hasExpired()) {
        char buf[libusbinterface::ReadBufferSize];
        // Read takes the capacity in size and returns the byte count there; chunk caps each
        // request, so a caller can ask for less than one buffer.
        int size = std::min(chunk, count - got.size());
        // Failed and zero-byte reads are simply retried until the deadline, so the result can fall
        // short of count.
        if (usb.Read(buf, &size) && size > 0)
            got.append(buf, size);
    }
    return got;
}

std::vector<uint8_t> toVector(const QByteArray& b) { return std::vector<uint8_t>(b.begin(), b.end()); }

} // namespace

class TestUsb : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void noDeviceIsNotOpened();
    void deviceWithoutDataInterfaceIsNotOpened();
    void openPreparesTheDataInterface_data();
    void openPreparesTheDataInterface();
    void refusedStepsCloseTheHandle_data();
    void refusedStepsCloseTheHandle();
    void twoFramesBeforeAReply();
    void replyFlagAndTimerSetBeforeTheWrite();
    void writeGoesOutWhileAReadIsBlocked();
    void zeroByteReadLeavesTheReplyOutstanding();
    void timeoutIsToldFromFailures_data();
    void timeoutIsToldFromFailures();
    void readAlwaysUsesTheWholeBufferAndKeepsSurplus();
    void unpluggedDeviceFailsTheRead();
    void writeFailureReported();
    void offlineTouchesNoDevice();
    void closeTwiceIsSafe();
    void closeDuringReadsNeverUsesAClosedHandle();
    void reopenStartsWithoutAnOutstandingReply();
    void reopenForgetsSurplusOfTheLastSession();
    void resetWithoutHandle();

private:
    static bool open(libusbinterface& usb, const fakeusb::DeviceOptions& o = fakeusb::DeviceOptions());
};

// Routes debug output into DebugLines once, so tests can inspect the channel's log lines.
void TestUsb::initTestCase()
{
    DebugLines::install();
}

// Runs before each test: a fresh simulated bus with zeroed counters, and the log drained so each
// test sees only its own lines.
void TestUsb::init()
{
    fakeusb::reset();
    DebugLines::take();
}

// Attaches a simulated device with the given options, then lets the channel scan for it as it
// would for hardware.
bool TestUsb::open(libusbinterface& usb, const fakeusb::DeviceOptions& o)
{
    fakeusb::attachDevice(o);
    return usb.OpenDefault();
}

// With no device attached, the scan is logged and fails before any library open call.
void TestUsb::noDeviceIsNotOpened()
{
    libusbinterface usb(nullptr);
    QVERIFY(!usb.OpenDefault());
    QVERIFY(!usb.IsOpened());
    const QStringList log = DebugLines::take();
    QVERIFY(log.contains("Scanning for device with VendorId = 0x3f41 and ProductId = 0x6a2c"));
    QVERIFY(log.contains("Cannot find specified device"));
    QCOMPARE(fakeusb::stats().opens, 0);
}

// The device is found and its interfaces are inspected, but with no data interface nothing is
// opened and no handle stays behind.
void TestUsb::deviceWithoutDataInterfaceIsNotOpened()
{
    libusbinterface usb(nullptr);
    fakeusb::DeviceOptions o;
    o.dataInterface = false;
    QVERIFY(!open(usb, o));
    QVERIFY(!usb.IsOpened());
    const QStringList log = DebugLines::take();
    QVERIFY(log.contains("Interface class: 255"));
    QVERIFY(log.contains("Cannot find specified device"));
    QCOMPARE(fakeusb::stats().openHandles, 0);
}

void TestUsb::openPreparesTheDataInterface_data()
{
    QTest::addColumn<int>("activeConfiguration");
    QTest::addColumn<bool>("driverAttached");
    QTest::addColumn<int>("setConfigurations");
    QTest::addColumn<int>("detaches");
    // cdc_acm holds the configured unit: set-configuration would be refused
    // (and would re-probe the driver), so it is skipped and the driver detached.
    QTest::newRow("configured, cdc_acm bound") << 1 << true << 0 << 1;
    QTest::newRow("configured, no driver") << 1 << false << 0 << 0;
    // Unconfigured: selecting the configuration binds cdc_acm, detached afterwards.
    QTest::newRow("unconfigured") << 0 << true << 1 << 1;
}

void TestUsb::openPreparesTheDataInterface()
{
    QFETCH(int, activeConfiguration);
    QFETCH(bool, driverAttached);
    QFETCH(int, setConfigurations);
    QFETCH(int, detaches);
    libusbinterface usb(nullptr);
    QSignalSpy logSpy(&usb, &libusbinterface::sig_Log);
    fakeusb::DeviceOptions o;
    o.activeConfiguration = activeConfiguration;
    o.kernelDriverAttached = driverAttached;
    QVERIFY(open(usb, o));
    QVERIFY(usb.IsOpened());
    const auto s = fakeusb::stats();
    QCOMPARE(s.setConfigurations, setConfigurations);
    QCOMPARE(s.detaches, detaches);
    // Exactly one claim in every row; afterwards configuration 1 is active and no kernel driver
    // holds the interface, whatever start state the row had.
    QCOMPARE(s.claims, 1);
    QCOMPARE(fakeusb::activeConfiguration(), 1);
    QVERIFY(!fakeusb::kernelDriverAttached());
    const QStringList log = DebugLines::take();
    QVERIFY(log.contains("Interface claimed"));
    bool toldSerialPortGone = false;
    QVERIFY(!logSpy.isEmpty());
    for (const auto& args : logSpy) {
        // Argument 0 of sig_Log is the message text, and argument 2 is the file name.
        toldSerialPortGone |= args.at(0).toString().contains("serial port disappears until the unit is replugged");
        // The session log's Filename column holds bare file names, as for every other record.
        QCOMPARE(args.at(2).toString(), QString("libusbinterface.cpp"));
    }
    // The serial-port warning appears exactly when a driver was detached.
    QCOMPARE(toldSerialPortGone, detaches > 0);
}

void TestUsb::refusedStepsCloseTheHandle_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("message");
    QTest::newRow("open") << 0 << "Could not open USB device";
    QTest::newRow("configuration") << 1 << "Cannot set configuration 1.";
    QTest::newRow("claim") << 2 << "Cannot claim interface.";
}

// Each row makes one open step fail; step 1 needs an unconfigured device, because a configured one
// skips set-configuration. Whichever step fails, no handle is left open and the library is never
// misused.
void TestUsb::refusedStepsCloseTheHandle()
{
    QFETCH(int, step);
    QFETCH(QString, message);
    libusbinterface usb(nullptr);
    fakeusb::DeviceOptions o;
    o.openFails = step == 0;
    o.activeConfiguration = step == 1 ? 0 : 1;
    o.setConfigurationFails = step == 1;
    o.claimFails = step == 2;
    QVERIFY(!open(usb, o));
    QVERIFY(!usb.IsOpened());
    QVERIFY(DebugLines::take().contains(message));
    QCOMPARE(fakeusb::stats().openHandles, 0);
    QCOMPARE(fakeusb::stats().misuse, 0);
}

void TestUsb::twoFramesBeforeAReply()
{
    libusbinterface usb(nullptr);
    QVERIFY(open(usb));
    QSignalSpy timer(&usb, &libusbinterface::sig_StartTimer);
    uint8_t c = 0;
    const QByteArray first = statusRequest(c);
    const QByteArray second = statusRequest(c);
    // Both calls return true, but the second frame is held back while the first reply is
    // outstanding, so only one write reaches the device.
    QVERIFY(usb.procSerialDataTransfer(first, true));
    QVERIFY(usb.procSerialDataTransfer(second, true));
    auto s = fakeusb::stats();
    QCOMPARE(int(s.written.size()), 1);
    QCOMPARE(s.written[0], toVector(first));
    // The reply timer starts once, with the start flag and 20000 ms.
    QCOMPARE(timer.count(), 1);
    QCOMPARE(timer.at(0).at(0).toBool(), true);
    QCOMPARE(timer.at(0).at(1).toInt(), 20000);
    QVERIFY(usb.IsAwaitingData());

    // The reply clears the flag and stops the timer; the next frame goes out.
    QCOMPARE(readBytes(usb, 91).size(), 91);
    QVERIFY(!usb.IsAwaitingData());
    QCOMPARE(timer.last().at(0).toBool(), false);
    QVERIFY(usb.procSerialDataTransfer(statusRequest(c), true));
    QCOMPARE(int(fakeusb::stats().written.size()), 2);
}

void TestUsb::replyFlagAndTimerSetBeforeTheWrite()
{
    // A reply can be read before the write returns; the flag and the timer
    // must already be set then, or the read clears nothing and every later
    // frame is dropped with no timer running.
    libusbinterface usb(nullptr);
    QVERIFY(open(usb));
    QSignalSpy timer(&usb, &libusbinterface::sig_StartTimer);
    // Captured from inside the simulated bulk write, which is the state a reply read would see at
    // that moment.
    bool awaitingAtWrite = false;
    int timerStartsAtWrite = -1;
    fakeusb::setBulkWriteHook([&] {
        awaitingAtWrite = usb.IsAwaitingData();
        timerStartsAtWrite = timer.count();
    });
    uint8_t c = 0;
    QVERIFY(usb.procSerialDataTransfer(statusRequest(c), true));
    QVERIFY(awaitingAtWrite);
    // Exactly one timer start had been emitted by the time of the write.
    QCOMPARE(timerStartsAtWrite, 1);
}

void TestUsb::writeGoesOutWhileAReadIsBlocked()
{
    // The manager thread sits in a blocking read most of the time; a frame
    // the GUI thread sends must reach the device beside it, not after it.
    libusbinterface usb(nullptr);
    QVERIFY(open(usb));
    // Simulated reads now block until released; the reader thread parks in one of them.
    fakeusb::holdReads();
    QByteArray got;
    std::thread reader([&] { got = readBytes(usb, 91); });
    QVERIFY(fakeusb::waitForHeldRead(kWaitMs));
    uint8_t c = 0;
    QVERIFY(usb.procSerialDataTransfer(statusRequest(c), true));
    // One read is still held after the write returned, so the write did not wait for the read.
    const int heldAfterWrite = fakeusb::heldReads();
    const int written = int(fakeusb::stats().written.size());
    fakeusb::releaseReads();
    reader.join();
    QCOMPARE(heldAfterWrite, 1);
    QCOMPARE(written, 1);
    // The reply to it is read by the read that was under way.
    QCOMPARE(got.size(), 91);
    QVERIFY(!usb.IsAwaitingData());
}

void TestUsb::zeroByteReadLeavesTheReplyOutstanding()
{
    libusbinterface usb(nullptr);
    QVERIFY(open(usb));
    uint8_t c = 0;
    QVERIFY(usb.procSerialDataTransfer(statusRequest(c), true));
    // The spy is created after the send, so it counts only emissions caused by the empty read.
    QSignalSpy timer(&usb, &libusbinterface::sig_StartTimer);
    fakeusb::zeroByteNextReads(1);
    char buf[256];
    int size = 256;
    // A zero-byte read is a success with size 0, not a reply: the flag stays set and the timer is
    // left alone.
    QVERIFY(usb.Read(buf, &size));
    QCOMPARE(size, 0);
    QVERIFY(usb.IsAwaitingData());
    QCOMPARE(timer.count(), 0);
}

void TestUsb::timeoutIsToldFromFailures_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("timeout");
    // Only -ETIMEDOUT counts as a time-out; every other negative code, -116 included, is a
    // failure.
    QTest::newRow("-ETIMEDOUT") << -ETIMEDOUT << true;
    QTest::newRow("-EOVERFLOW") << -EOVERFLOW << false;
    QTest::newRow("-ENODEV") << -ENODEV << false;
    QTest::newRow("-EPIPE") << -EPIPE << false;
    QTest::newRow("-116 (another system's time-out)") << -116 << false;
}

void TestUsb::timeoutIsToldFromFailures()
{
    QFETCH(int, result);
    QFETCH(bool, timeout);
    QCOMPARE(libusbinterface::IsTimeout(result), timeout);
    libusbinterface usb(nullptr);
    QVERIFY(open(usb));
    fakeusb::failNextReads(result);
    char buf[256];
    int size = 256;
    // On failure Read returns false and leaves the negative library code in size.
    QVERIFY(!usb.Read(buf, &size));
    QCOMPARE(size, result);
    // Written with quotation marks around the text.
    const QString line = QString::asprintf("\"Bulk xfer read failed: %i\"", result);
    QVERIFY(DebugLines::take().contains(line));
}

void TestUsb::readAlwaysUsesTheWholeBufferAndKeepsSurplus()
{
    // Two replies arrive in one transfer; the caller asks for one frame at a
    // time. The channel reads the whole buffer (a smaller one would overflow)
    // and hands out the second reply from what it kept.
    SimFaults f;
    // The simulator delivers the two replies in a single transfer.
    f.pairReplies = true;
    fakeusb::reset(f);
    libusbinterface usb(nullptr);
    QVERIFY(open(usb));
    uint8_t c = 0;
    for (int i = 0; i < 2; ++i) {
        QByteArray frame = statusRequest(c);
        int size = frame.size();
        // Sent with Write directly, so both frames reach the simulated controller before any reply
        // is read.
        QVERIFY(usb.Write(frame.data(), &size));
    }
    const QByteArray first = readBytes(usb, 91, 91);
    QCOMPARE(first.size(), 91);
    const int readsAfterFirst = fakeusb::stats().bulkReads;
    const QByteArray second = readBytes(usb, 91, 91);
    QCOMPARE(second.size(), 91);
    QCOMPARE(fakeusb::stats().bulkReads, readsAfterFirst);  // served from the surplus
    // Both pieces start with the frame magic, so the kept surplus is handed out at the frame
    // boundary, not mid-frame.
    QCOMPARE(findMagic(first), 0);
    QCOMPARE(findMagic(second), 0);
    QCOMPARE(int(uint8_t(first[OFS_MCNT])), 1);
    QCOMPARE(int(uint8_t(second[OFS_MCNT])), 3);
    // Every library read asked for ReadBufferSize bytes, whatever size the caller passed.
    for (int size : fakeusb::stats().readSizes)
        QCOMPARE(size, libusbinterface::ReadBufferSize);

    // Small requests too never shrink the library read.
    QByteArray frame = statusRequest(c);
    int size = frame.size();
    QVERIFY(usb.Write(frame.data(), &size));
    frame = statusRequest(c);
    QVERIFY(usb.Write(frame.data(), &size));
    // 182 bytes in 10-byte requests: the two replies are handed out piece by piece from
    // whole-buffer reads.
    QCOMPARE(readBytes(usb, 182, 10).size(), 182);
    for (int n : fakeusb::stats().readSizes)
        QCOMPARE(n, libusbinterface::ReadBufferSize);
}

void TestUsb::unpluggedDeviceFailsTheRead()
{
    libusbinterface usb(nullptr);
    QVERIFY(open(usb));
    // The device is removed under an open handle.
    fakeusb::detachDevice();
    char buf[256];
    int size = 256;
    QVERIFY(!usb.Read(buf, &size));
    // -ENODEV is a failure, not a time-out, so the reader can tell an unplug from a quiet device.
    QCOMPARE(size, -ENODEV);
    QVERIFY(!libusbinterface::IsTimeout(size));
    // Close still succeeds afterwards with no misuse of the dead handle.
    QVERIFY(usb.Close());
    QCOMPARE(fakeusb::stats().misuse, 0);
}

void TestUsb::writeFailureReported()
{
    libusbinterface usb(nullptr);
    QVERIFY(open(usb));
    fakeusb::failNextWrites(-EPIPE);
    uint8_t c = 0;
    QByteArray frame = statusRequest(c);
    int size = frame.size();
    // The write failure comes back as false, with the library code in size.
    QVERIFY(!usb.Write(frame.data(), &size));
    QCOMPARE(size, -EPIPE);
    const QStringList log = DebugLines::take();
    QVERIFY(log.contains("Bulk xfer write failed"));
    // The header-only status request encodes to 10 bytes.
    QVERIFY(log.contains("\"Write size: 10\""));
}

void TestUsb::offlineTouchesNoDevice()
{
    SettingsManager settings;
    libusbinterface usb(&settings);
    QVERIFY(open(usb));
    // Offline is read from the settings at send time, so switching it while the device is open
    // takes effect at once.
    settings.SetValue("StartWindow", "Offline", "1");
    QVERIFY(settings.IsOffline());
    QSignalSpy timer(&usb, &libusbinterface::sig_StartTimer);
    const int callsBefore = fakeusb::stats().totalCalls;
    uint8_t c = 0;
    QVERIFY(usb.procSerialDataTransfer(statusRequest(c), true));
    QVERIFY(usb.procSerialDataTransfer(statusRequest(c), true));
    // Offline transfers report success but make no library call, start no timer and leave no reply
    // outstanding.
    QCOMPARE(fakeusb::stats().totalCalls, callsBefore);
    QVERIFY(fakeusb::stats().written.empty());
    QCOMPARE(timer.count(), 0);
    QVERIFY(!usb.IsAwaitingData());

    settings.SetValue("StartWindow", "Offline", "0");
    // Back online, the next frame goes out at once, because the offline sends left nothing to wait
    // for.
    QVERIFY(usb.procSerialDataTransfer(statusRequest(c), true));
    QCOMPARE(int(fakeusb::stats().written.size()), 1);
}

void TestUsb::closeTwiceIsSafe()
{
    libusbinterface usb(nullptr);
    QVERIFY(open(usb));
    QVERIFY(usb.Close());
    // The second Close returns true and does nothing more: one close and one release in total.
    QVERIFY(usb.Close());
    QVERIFY(!usb.IsOpened());
    const auto s = fakeusb::stats();
    QCOMPARE(s.closes, 1);
    QCOMPARE(s.releases, 1);
    QCOMPARE(s.misuse, 0);
    QCOMPARE(s.openHandles, 0);
    DebugLines::take();
    char buf[256];
    int size = 256;
    QVERIFY(!usb.Read(buf, &size));
    QCOMPARE(size, 256);  // untouched: the reader tells "closed" from a failure
    QVERIFY(DebugLines::take().contains("Usb connection not opened"));
    // Reset without a handle returns -ENODEV.
    QCOMPARE(usb.Reset(), -ENODEV);
}

void TestUsb::closeDuringReadsNeverUsesAClosedHandle()
{
    // The manager thread reads while the GUI thread closes and reopens.
    libusbinterface usb(nullptr);
    fakeusb::attachDevice();
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    // Sleeps only while closed, so the loop does not spin between sessions.
    std::thread reader([&] {
        while (!stop.load()) {
            char buf[256];
            int size = 256;
            usb.Read(buf, &size);
            ++reads;
            if (!usb.IsOpened())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // Each round waits for at least two more reads before closing the handle under the reader.
    for (int round = 0; round < 6; ++round) {
        QVERIFY(usb.OpenDefault());
        const int before = reads.load();
        QDeadlineTimer deadline(kWaitMs);
        while (reads.load() < before + 2 && !deadline.hasExpired())
            std::this_thread::yield();
        QVERIFY(usb.Close());
    }
    stop = true;
    reader.join();
    const auto s = fakeusb::stats();
    // After six interleaved rounds the misuse count is zero and no handle is left open; bulkReads
    // above zero shows that reads did reach the device.
    QCOMPARE(s.misuse, 0);
    QCOMPARE(s.openHandles, 0);
    QVERIFY(s.bulkReads > 0);
}

void TestUsb::reopenStartsWithoutAnOutstandingReply()
{
    // A frame sent just before a disconnect must not block the next session.
    libusbinterface usb(nullptr);
    QVERIFY(open(usb));
    uint8_t c = 0;
    QVERIFY(usb.procSerialDataTransfer(statusRequest(c), true));
    QVERIFY(usb.IsAwaitingData());
    // Close drops the outstanding reply, so the new session may send at once.
    QVERIFY(usb.Close());
    QVERIFY(usb.OpenDefault());
    QVERIFY(!usb.IsAwaitingData());
    QVERIFY(usb.procSerialDataTransfer(statusRequest(c), true));
    QCOMPARE(int(fakeusb::stats().written.size()), 2);
}

void TestUsb::reopenForgetsSurplusOfTheLastSession()
{
    libusbinterface usb(nullptr);
    QVERIFY(open(usb));
    fakeusb::queueReadBytes(std::vector<uint8_t>(200, 0xAA));
    QCOMPARE(readBytes(usb, 10, 10), QByteArray(10, char(0xAA)));  // 190 kept
    QVERIFY(usb.Close());
    QVERIFY(usb.OpenDefault());
    fakeusb::queueReadBytes(std::vector<uint8_t>(20, 0x55));
    // Only the new bytes arrive: the 190 surplus bytes went away with the closed session.
    QCOMPARE(readBytes(usb, 20), QByteArray(20, char(0x55)));
}

void TestUsb::resetWithoutHandle()
{
    libusbinterface usb(nullptr);
    // Without a handle Reset returns a negative code and makes no library call.
    QVERIFY(usb.Reset() < 0);
    QCOMPARE(fakeusb::stats().resets, 0);
    QVERIFY(open(usb));
    // With a handle, Reset makes one library reset and returns 0.
    QCOMPARE(usb.Reset(), 0);
    QCOMPARE(fakeusb::stats().resets, 1);
}

QTEST_GUILESS_MAIN(TestUsb)
#include "test_usb.moc"
