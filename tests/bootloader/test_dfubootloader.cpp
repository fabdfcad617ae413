// The unit's DFU boot loader driven directly, request by request, and the
// state folder it shares with quorvel-sim.

#include "sim/bootloader/bootloaderstate.h"
#include "sim/bootloader/dfubootloader.h"
#include "sim/bootloader/dfudescriptors.h"

#include <libusb-1.0/libusb.h>

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

// Lets DfuState travel inside Qt's variant types; the data table still stores states as int and
// compares them as int.
Q_DECLARE_METATYPE(DfuState)

namespace {

// 1500 is not a multiple of the 1024-byte uploads in the table, so a second upload of 1024 returns
// only 1500 - 1024 = 476 bytes.
constexpr int kFlashBytes = 1500;

// Byte i is (i * 7 + 3) mod 256: byte 0 is 3, byte 1 is 10, byte 37 wraps to 6. An upload can
// therefore be checked against a known pattern.
std::vector<uint8_t> flashContents()
{
    std::vector<uint8_t> f(kFlashBytes);
    for (size_t i = 0; i < f.size(); ++i)
        f[i] = uint8_t(i * 7 + 3);
    return f;
}

// Names follow the DFU 1.1 bState numbering, 0 (appIDLE) to 10 (dfuERROR). Any larger value prints
// as "?" rather than indexing past the table.
const char* stateName(uint8_t s)
{
    static const char* names[] = {"appidle", "appdetach", "idle", "dnsync", "dnbusy", "dnidle",
                                  "mansync", "manifest", "waitreset", "upidle", "error"};
    return s < 11 ? names[s] : "?";
}

// lastResult holds the return of the last step. That is a byte count, 0, or a negative libusb
// error from a control transfer or reset.
struct Run {
    int lastResult = 0;
    QStringList reported;  // bState of every GETSTATUS reply, in order
};

// Steps: dn:N (DNLOAD of N bytes), dn0, st (GETSTATUS), gs (GETSTATE), clr, ab
// (ABORT), det (DETACH), up:N (UPLOAD), reset.
Run drive(DfuBootLoader& b, const QString& steps)
{
    Run run;
    // One buffer serves both directions. The table's steps never ask for more than 1025 bytes.
    std::vector<uint8_t> buf(4096);
    // DNLOAD block number in wValue. Only dn:N advances it; dn0 sends the current number
    // unchanged.
    uint16_t block = 0;
    for (const QString& step : steps.split(' ', Qt::SkipEmptyParts)) {
        const QStringList p = step.split(':');
        // A step without ":N", or with a non-numeric N, gives 0. The value is cut to 16 bits.
        const uint16_t n = p.size() > 1 ? uint16_t(p[1].toInt()) : 0;
        // Host-to-device class request to interface 0 (bmRequestType 0x21). A zero-length request
        // passes no buffer.
        auto out = [&](uint8_t request, uint16_t value, uint16_t length) {
            return b.controlTransfer({0x21, request, value, 0, length}, length ? buf.data() : nullptr);
        };
        // Device-to-host class request to interface 0 (bmRequestType 0xA1).
        auto in = [&](uint8_t request, uint16_t length) {
            return b.controlTransfer({0xA1, request, 0, 0, length}, buf.data());
        };
        if (p[0] == "dn") {
            // Each block is filled with its 1-based number (first block all 1, second all 2), so
            // blocks can be told apart.
            std::fill(buf.begin(), buf.begin() + n, uint8_t(block + 1));
            run.lastResult = out(DfuDnload, block++, n);
        } else if (p[0] == "dn0") {
            run.lastResult = out(DfuDnload, block, 0);
        } else if (p[0] == "st") {
            run.lastResult = in(DfuGetStatus, 6);
            // Only a complete 6-byte status counts. bState sits at byte 4, after bStatus and the
            // 3-byte poll timeout.
            if (run.lastResult == 6)
                run.reported << stateName(buf[4]);
        } else if (p[0] == "gs") {
            run.lastResult = in(DfuGetState, 1);
        } else if (p[0] == "clr") {
            run.lastResult = out(DfuClrStatus, 0, 0);
        } else if (p[0] == "ab") {
            run.lastResult = out(DfuAbort, 0, 0);
        } else if (p[0] == "det") {
            // wValue 1000 is the detach timeout in milliseconds. The table expects a stall,
            // because the boot loader is already in DFU mode.
            run.lastResult = out(DfuDetach, 1000, 0);
        } else if (p[0] == "up") {
            run.lastResult = in(DfuUpload, n);
        } else if (p[0] == "reset") {
            // reset() returns an int, recorded like a transfer result: 0, or a libusb error when
            // the device leaves or re-enumerates.
            run.lastResult = b.reset();
        } else {
            // A misspelt step aborts the whole run instead of being skipped silently.
            qFatal("unknown step %s", qPrintable(step));
        }
    }
    return run;
}

// Skips the 2-byte descriptor header and keeps the low byte of each UTF-16LE unit, which reads
// ASCII only: {8,3,'Q',0,'u',0,'o',0} gives "Quo".
std::string utf16Text(const std::vector<uint8_t>& d)
{
    std::string s;
    for (size_t i = 2; i + 1 < d.size(); i += 2)
        s += char(d[i]);
    return s;
}

} // namespace

class TestDfuBootLoader : public QObject
{
    Q_OBJECT

private slots:
    void requestSequences_data();
    void requestSequences();
    void downloadKeepsEveryByteInOrder();
    void descriptorsThroughControlTransfers();
    void faultsSurviveTheirText();
    void readersNeverSeeHalfAResult();
};

// Each row gives fault text, steps, the last step's result, the bState of every GETSTATUS, the
// final state and status, and whether the firmware started.
void TestDfuBootLoader::requestSequences_data()
{
    QTest::addColumn<QString>("faults");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("lastResult");
    QTest::addColumn<QString>("reported");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("started");

    auto row = [](const char* name, const char* faults, const char* steps, int lastResult,
                  const char* reported, DfuState state, int status, bool started) {
        QTest::newRow(name) << QString(faults) << QString(steps) << lastResult << QString(reported)
                            << int(state) << status << started;
    };
    // A stalled control transfer comes back as LIBUSB_ERROR_PIPE.
    const int pipe = LIBUSB_ERROR_PIPE;

    // Trace: two blocks each end in dnidle. dn0 then st gives manifest, the next st gives idle,
    // and reset returns 0 and starts the firmware.
    row("download, manifest, reset", "", "dn:1024 st dn:100 st dn0 st st reset", 0,
        "dnidle dnidle manifest idle", DfuState::Idle, StatusOk, true);
    // Without reset, the last result is the 6-byte status and the firmware is never started.
    row("manifested but never reset", "", "dn:1024 st dn0 st st", 6,
        "dnidle manifest idle", DfuState::Idle, StatusOk, false);
    row("detach is not for DFU mode", "", "det", pipe, "", DfuState::Error, ErrStalledPkt, false);
    row("end of image with no image", "", "dn0", pipe, "", DfuState::Error, ErrStalledPkt, false);
    // 1024 bytes are accepted in the first row; one byte more stalls.
    row("block longer than the transfer size", "", "dn:1025", pipe, "", DfuState::Error, ErrStalledPkt, false);
    row("download before the last status", "", "dn:64 dn:64", pipe, "", DfuState::Error, ErrStalledPkt, false);
    // DETACH stalls into error. CLRSTATUS returns to idle, so the second status reads idle.
    row("stall cleared", "", "det st clr st", 6, "error idle", DfuState::Idle, StatusOk, false);
    row("abort drops the download", "", "dn:64 st ab st dn0", pipe, "dnidle idle", DfuState::Error, ErrStalledPkt, false);
    row("get state", "", "dn:64 st gs", 1, "dnidle", DfuState::DnloadIdle, StatusOk, false);
    // busy-polls=2: each block answers dnbusy twice before dnidle.
    row("busy twice per block", "busy-polls=2", "dn:64 st st st dn:64 st st st", 6,
        "dnbusy dnbusy dnidle dnbusy dnbusy dnidle", DfuState::DnloadIdle, StatusOk, false);
    row("no state while busy", "busy-polls=1", "dn:64 st gs", pipe, "dnbusy", DfuState::Error, ErrStalledPkt, false);
    // The failing block's GETSTATUS still returns 6 bytes; the error shows in state and status
    // only.
    row("write error at block 2", "write-error-block=2", "dn:64 st dn:64 st", 6,
        "dnidle error", DfuState::Error, ErrWrite, false);
    row("write error, no further blocks", "write-error-block=1", "dn:64 st dn:64", pipe,
        "error", DfuState::Error, ErrStalledPkt, false);
    row("write error cleared, reset: still the boot loader", "write-error-block=1", "dn:64 st clr reset st", 6,
        "error idle", DfuState::Idle, StatusOk, false);
    row("leaves the bus after the last block", "leave-after-last-block=1", "dn:64 st dn0", 0,
        "dnidle", DfuState::DnloadIdle, StatusOk, true);
    row("gone after leaving", "leave-after-last-block=1", "dn:64 st dn0 st", LIBUSB_ERROR_NO_DEVICE,
        "dnidle", DfuState::DnloadIdle, StatusOk, true);
    // The reset call itself fails with NOT_FOUND, yet the firmware counts as started.
    row("re-enumerates on reset", "reenumerate-on-reset=1", "dn:64 st dn0 st st reset", LIBUSB_ERROR_NOT_FOUND,
        "dnidle manifest idle", DfuState::Idle, StatusOk, true);
    row("silent from block 2", "silent-from-block=2", "dn:64 st dn:64", LIBUSB_ERROR_TIMEOUT,
        "dnidle", DfuState::DnloadIdle, StatusOk, false);
    row("silent stays silent", "silent-from-block=2", "dn:64 st dn:64 st gs", LIBUSB_ERROR_TIMEOUT,
        "dnidle", DfuState::DnloadIdle, StatusOk, false);
    // Nothing was ever reported. The reset sees no device, and the state stays where it was.
    row("silent does not come back from reset", "silent-from-block=1", "dn:64 reset", LIBUSB_ERROR_NO_DEVICE,
        "", DfuState::Idle, StatusOk, false);
    // First upload returns 1024 bytes, the second the remaining 476.
    row("upload reads the flash", "", "up:1024 up:1024", kFlashBytes - 1024, "", DfuState::Idle, StatusOk, false);
    row("upload in a download", "", "dn:64 st up:1024", pipe, "dnidle", DfuState::Error, ErrStalledPkt, false);
}

void TestDfuBootLoader::requestSequences()
{
    QFETCH(QString, faults);
    QFETCH(QString, steps);
    QFETCH(int, lastResult);
    QFETCH(QString, reported);
    QFETCH(int, state);
    QFETCH(int, status);
    QFETCH(bool, started);

    // Faults come from the row's text form. The flash pattern is what UPLOAD reads.
    DfuBootLoader b(BootLoaderFaults::fromText(faults.toStdString()), flashContents());
    const Run run = drive(b, steps);
    QCOMPARE(run.lastResult, lastResult);
    QCOMPARE(run.reported.join(' '), reported);
    QCOMPARE(int(b.state()), state);
    QCOMPARE(int(b.status()), status);
    QCOMPARE(b.firmwareStarted(), started);
}

// 2500 bytes make blocks of 1024, 1024 and 452. busyPolls = 1 forces the polling loop to see
// dnbusy on every block.
void TestDfuBootLoader::downloadKeepsEveryByteInOrder()
{
    BootLoaderFaults f;
    f.busyPolls = 1;
    DfuBootLoader b(f);
    std::vector<uint8_t> image(2500);
    // Byte i is ((i * 131) >> 3) mod 256, so neighbouring blocks differ.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t((i * 131) >> 3);
    uint8_t reply[6];
    uint16_t block = 0;
    for (size_t at = 0; at < image.size(); at += DfuDescriptors::kTransferSize) {
        const auto n = uint16_t(std::min<size_t>(DfuDescriptors::kTransferSize, image.size() - at));
        QCOMPARE(b.controlTransfer({0x21, DfuDnload, block++, 0, n}, image.data() + at), int(n));
        // Polls at least once and keeps polling while the unit reports dnbusy.
        do
            QCOMPARE(b.controlTransfer({0xA1, DfuGetStatus, 0, 0, 6}, reply), 6);
        while (reply[4] == uint8_t(DfuState::DnBusy));
        QCOMPARE(int(reply[4]), int(DfuState::DnloadIdle));
    }
    // After blocks 0, 1 and 2, the zero-length end-of-image request carries block 3.
    QCOMPARE(b.controlTransfer({0x21, DfuDnload, block, 0, 0}, nullptr), 0);
    QCOMPARE(b.controlTransfer({0xA1, DfuGetStatus, 0, 0, 6}, reply), 6);
    QCOMPARE(int(reply[4]), int(DfuState::Manifest));
    // Bytes 1 to 3 are the poll timeout.
    QVERIFY(reply[1] | reply[2] | reply[3]);  // asks the host to wait while it flashes
    QCOMPARE(b.controlTransfer({0xA1, DfuGetStatus, 0, 0, 6}, reply), 6);
    QVERIFY(b.manifested());
    QVERIFY(b.received() == image);

    // What the boot loader now holds is what it uploads.
    DfuBootLoader again(BootLoaderFaults(), b.received());
    std::vector<uint8_t> back;
    std::vector<uint8_t> chunk(DfuDescriptors::kTransferSize);
    // Reads until a short or empty chunk; here the third chunk returns 452 bytes and ends the
    // loop.
    for (int r; (r = again.controlTransfer({0xA1, DfuUpload, 0, 0, uint16_t(chunk.size())}, chunk.data())) > 0;) {
        back.insert(back.end(), chunk.begin(), chunk.begin() + r);
        if (r < int(chunk.size()))
            break;
    }
    QVERIFY(back == image);
}

void TestDfuBootLoader::descriptorsThroughControlTransfers()
{
    // Runs once with the boot loader's own identity and once as a foreign device with another
    // vendor and product.
    for (const bool foreign : {false, true}) {
        BootLoaderFaults f;
        if (foreign) {
            f.vendor = 0x0483;
            f.product = 0xdf11;
        }
        DfuBootLoader b(f);
        std::vector<uint8_t> d(255);
        auto get = [&](uint8_t type, uint8_t index) {
            // Standard GET_DESCRIPTOR: type in the high byte of wValue, index in the low byte,
            // language 0x0409. A negative result gives an empty vector.
            const int n = b.controlTransfer({0x80, 0x06, uint16_t(type << 8 | index), 0x0409, 255}, d.data());
            return std::vector<uint8_t>(d.begin(), d.begin() + std::max(0, n));
        };
        const auto dev = get(LIBUSB_DT_DEVICE, 0);
        // A device descriptor is 18 bytes, with idVendor at bytes 8-9 and idProduct at 10-11,
        // little-endian.
        QCOMPARE(int(dev.size()), 18);
        QCOMPARE(int(dev[8] | dev[9] << 8), foreign ? 0x0483 : 0x3f41);
        QCOMPARE(int(dev[10] | dev[11] << 8), foreign ? 0xdf11 : 0x6a2c);

        const auto cfg = get(LIBUSB_DT_CONFIG, 0);
        // wTotalLength at bytes 2-3 must match what was returned.
        QCOMPARE(int(cfg.size()), int(cfg[2] | cfg[3] << 8));
        // The interface descriptor follows the 9-byte configuration descriptor: class 0xFE,
        // subclass 1, protocol 2 for DFU mode or 1 for runtime.
        QCOMPARE(int(cfg[9 + 5]), 0xFE);
        QCOMPARE(int(cfg[9 + 6]), 1);
        QCOMPARE(int(cfg[9 + 7]), foreign ? 1 : 2);  // a stranger is in its application
        // The DFU functional descriptor follows at byte 18: type 0x21, attribute bits 0-1 for
        // download and upload, wTransferSize at 5-6, bcdDFUVersion at 7-8.
        const uint8_t* fn = cfg.data() + 18;
        QCOMPARE(int(fn[1]), 0x21);
        QCOMPARE(int(fn[2] & 0x03), 0x03);                      // download and upload
        QCOMPARE(int(fn[5] | fn[6] << 8), int(DfuDescriptors::kTransferSize));
        QCOMPARE(int(fn[7] | fn[8] << 8), 0x0110);

        // dev[14] is iManufacturer; cfg[9 + 8] is the interface string index.
        QCOMPARE(utf16Text(get(LIBUSB_DT_STRING, dev[14])), std::string("Quorvel Engineering AB"));
        QVERIFY(!utf16Text(get(LIBUSB_DT_STRING, cfg[9 + 8])).empty());
        // Asking for an absent string index stalls.
        QCOMPARE(b.controlTransfer({0x80, 0x06, uint16_t(LIBUSB_DT_STRING << 8 | 9), 0x0409, 255}, d.data()),
                 int(LIBUSB_ERROR_PIPE));
        QCOMPARE(int(b.state()), int(DfuState::Idle));  // standard stalls leave DFU alone
    }
}

void TestDfuBootLoader::faultsSurviveTheirText()
{
    // Every field is moved off its default, so any field lost in toText or fromText breaks
    // equality.
    BootLoaderFaults f;
    f.absent = true;
    f.appearAfterMs = 3000;
    f.writeErrorBlock = 4;
    f.busyPolls = 2;
    f.busyPollMs = 7;
    f.leaveAfterLastBlock = true;
    f.reenumerateOnReset = true;
    f.silentFromBlock = 5;
    f.silentMs = 250;
    f.vendor = 0x1d50;
    f.product = 0xABCD;
    f.foreignInDfuMode = true;
    QVERIFY(BootLoaderFaults::fromText(f.toText()) == f);
    // A hand-edited file: junk and bad values leave the defaults.
    const auto g = BootLoaderFaults::fromText("# soak\nbusy-polls=x\nabsent=2\nidentity=12:34\nwrite-error-block=3\n");
    BootLoaderFaults expected;
    expected.writeErrorBlock = 3;
    QVERIFY(g == expected);
}

void TestDfuBootLoader::readersNeverSeeHalfAResult()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The writer thread and this reader share one state folder, which is removed with the
    // temporary directory.
    const BootLoaderState state(QFile::encodeName(dir.path()).toStdString());
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (uint32_t i = 1; i <= 400; ++i) {
            FlashedResult r;
            r.bytes = uint64_t(i) * 1000003u;  // long and short numbers alternate in length
            // Multiplication wraps at 32 bits. The reader recomputes both fields from atMs, so a
            // mix of two writes shows as a mismatch.
            r.crc32 = i * 2654435761u;
            r.atMs = int64_t(i);
            state.writeFlashed(r);
        }
        done = true;
    });
    int seen = 0;
    bool torn = false;
    // Keeps reading while the writer runs, and past its end until one read succeeds, so seen > 0
    // cannot fail merely from timing.
    while (!done || seen == 0) {
        const auto r = state.flashed();
        torn |= !r && seen > 0;  // once there, the file never goes missing or unreadable
        if (r) {
            ++seen;
            const uint64_t i = uint64_t(r->atMs);
            torn |= r->bytes != i * 1000003u || r->crc32 != uint32_t(i * 2654435761u);
        }
    }
    writer.join();
    QVERIFY(!torn);
    QVERIFY(seen > 0);
    // After clear() no result remains to read.
    QVERIFY(state.clear());
    QVERIFY(!state.flashed());
}

QTEST_GUILESS_MAIN(TestDfuBootLoader)
#include "test_dfubootloader.moc"
