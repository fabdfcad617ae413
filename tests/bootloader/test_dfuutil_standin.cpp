// The real /usr/bin/dfu-util 0.11, run as the program runs it, against the
// simulated boot loader in each of its faults: exit code, whether the unit
// counts the image as flashed, and the lines a technician would see.
// With QUORVEL_SAVE_TRANSCRIPTS=<dir> the transcripts are also written there
// (<fault>.stdout, .stderr, .exit), as kept in tests/bootloader/transcripts.

#include "bootloader/dfuutilrun.h"
#include "sim/bootloader/bootloaderstate.h"

#include <QDir>
#include <QtTest>

namespace {

constexpr int kPayloadBytes = 5000;  // four whole blocks and a short one
constexpr qint64 kNoPresence = -1;

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

class TestDfuUtilStandIn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void faults_data();
    void faults();

private:
    QString image;
    QByteArray payload;
};

void TestDfuUtilStandIn::initTestCase()
{
    // Only dfu-util gets the stand-in; this process keeps the system's libusb.
    QVERIFY(!qgetenv("LD_LIBRARY_PATH").contains("dfu-standin"));
    useStandInDfuUtil();
    payload = firmwarePayload(kPayloadBytes);
    image = QDir::current().absoluteFilePath("firmware.dfu");
    QVERIFY(makeDfuImage(image, payload));
}

void TestDfuUtilStandIn::faults_data()
{
    QTest::addColumn<QString>("faults");
    QTest::addColumn<qint64>("presentForMs");  // how long ago the unit entered its boot loader
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("flashed");
    QTest::addColumn<QByteArrayList>("outLines");
    QTest::addColumn<QByteArrayList>("errLines");

    auto row = [](const char* name, const char* faults, qint64 presentForMs, int exitCode, bool flashed,
                  const QByteArrayList& outLines, const QByteArrayList& errLines) {
        QTest::newRow(name) << QString(faults) << presentForMs << exitCode << flashed << outLines << errLines;
    };
    const QByteArrayList done = {"Device ID 3f41:6a2c", "Download done.",
                                 "DFU state(2) = dfuIDLE, status(0) = No error condition is present", "Done!",
                                 "Resetting USB to switch back to Run-Time mode"};
    const QByteArrayList noDevice = {"dfu-util: No DFU capable USB device available"};

    row("success", "", 0, 0, true, done, {"dfu-util: can't detach"});
    row("busy", "busy-polls=3\nbusy-poll-ms=5", 0, 0, true, done, {});
    row("appears-late-already-there", "appear-after-ms=1000", 5000, 0, true, done, {});
    row("appears-late-not-yet", "appear-after-ms=600000", 0, 74, false, {}, noDevice);
    row("not-in-boot-loader", "", kNoPresence, 74, false, {}, noDevice);
    row("absent", "absent=1", 0, 74, false, {}, noDevice);
    row("other-identity", "identity=0483:df11", 0, 74, false, {}, noDevice);
    // dfu-util -d VID:PID takes any device in DFU mode as well: it downloads into the stranger.
    row("other-identity-dfu-mode", "identity=0483:df11\nforeign-dfu-mode=1", 0, 0, false,
        {"Device ID 0483:df11", "Done!"}, {});
    row("write-error", "write-error-block=3", 0, 74, false,
        {"DFU state(10) = dfuERROR, status(3) = Device is unable to write memory"}, {});
    row("leaves-bus-after-last-block", "leave-after-last-block=1", 0, 74, true, {"Download done."},
        {"dfu-util: unable to read DFU status after completion (LIBUSB_ERROR_NO_DEVICE)"});
    // dfu-util 0.11 passes the reset's LIBUSB_ERROR_NOT_FOUND (-5) on as its exit status.
    row("reenumerates-on-reset", "reenumerate-on-reset=1", 0, 251, true, done, {});
    row("silent-mid-download", "silent-from-block=3\nsilent-ms=500", 0, 74, false, {},
        {"dfu-util: Error during download (LIBUSB_ERROR_TIMEOUT)"});
}

void TestDfuUtilStandIn::faults()
{
    QFETCH(QString, faults);
    QFETCH(qint64, presentForMs);
    QFETCH(int, exitCode);
    QFETCH(bool, flashed);
    QFETCH(QByteArrayList, outLines);
    QFETCH(QByteArrayList, errLines);

    const QString folder = QDir::current().absoluteFilePath(QStringLiteral("state-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    const BootLoaderState state(QFile::encodeName(folder).toStdString());
    QVERIFY(state.clear());
    QVERIFY(state.writeFaults(BootLoaderFaults::fromText(faults.toStdString())));
    if (presentForMs != kNoPresence)
        QVERIFY(state.writePresence(BootLoaderState::nowMs() - presentForMs));

    const DfuUtilRun run = runDfuUtil(folder, image);
    QVERIFY2(run.finished, run.out + run.err);

    const QByteArray saveTo = qgetenv("QUORVEL_SAVE_TRANSCRIPTS");
    if (!saveTo.isEmpty()) {
        const QString base = QDir(QFile::decodeName(saveTo)).absoluteFilePath(QTest::currentDataTag());
        QVERIFY(writeBytes(base + ".stdout", run.out));
        QVERIFY(writeBytes(base + ".stderr", run.err));
        QVERIFY(writeBytes(base + ".exit", QByteArray::number(run.exitCode) + '\n'));
    }

    const QByteArray transcript = run.out + "\n--- stderr\n" + run.err;
    // Our stand-in answered, not the machine's USB bus.
    QVERIFY2(QByteArray::fromStdString(state.events()).contains("host session started"), transcript);
    QVERIFY2(run.exitCode == exitCode, transcript);
    for (const QByteArray& line : outLines)
        QVERIFY2(run.out.contains(line + '\n'), line + "\n\n" + transcript);
    for (const QByteArray& line : errLines)
        QVERIFY2(run.err.contains(line + '\n'), line + "\n\n" + transcript);

    const auto result = state.flashed();
    QCOMPARE(result.has_value(), flashed);
    if (flashed) {
        const std::vector<uint8_t> held = state.image();
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(held.data()), int(held.size())), payload);
        QCOMPARE(result->bytes, uint64_t(kPayloadBytes));
        QCOMPARE(result->crc32, BootLoaderState::crc32(held));
    } else {
        QVERIFY(state.image().empty());
    }
}

QTEST_GUILESS_MAIN(TestDfuUtilStandIn)
#include "test_dfuutil_standin.moc"
