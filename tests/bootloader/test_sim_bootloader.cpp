// bin/quorvel-sim through a whole firmware update: after the boot-loader
// command its terminal goes away and its boot loader appears; the real
// dfu-util downloads through the stand-in; the unit comes back on the same
// link with the next build number and factory parameters. A download that
// fails leaves it in the boot loader for another try.

#include "bootloader/dfuutilrun.h"
#include "link/frame.h"
#include "sim/bootloader/bootloaderstate.h"
#include "sim/simcontroller.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 30000;
constexpr int kBuildWord = 3;  // version word carrying the build number
constexpr int kSleepDelayId = 46;

bool pathExists(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// The serial side of the unit as a service program uses it: raw, one request, one reply.
class LinkClient
{
public:
    ~LinkClient() { close(); }

    bool open(const QString& path)
    {
        close();
        fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        termios tio;
        if (::tcgetattr(fd, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(fd, TCSANOW, &tio);
        }
        return true;
    }

    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        pending.clear();
    }

    bool send(MsgD_t m)
    {
        const QByteArray f = encodeFrame(m, counter);
        return fd >= 0 && !f.isEmpty() && ::write(fd, f.constData(), size_t(f.size())) == f.size();
    }

    // The payload of the next reply of the given type.
    std::optional<QByteArray> ask(MsgD_t m)
    {
        const uint8_t type = m.type;
        if (!send(m))
            return std::nullopt;
        QDeadlineTimer deadline(kWaitMs);
        while (!deadline.hasExpired()) {
            const int at = findMagic(pending);
            if (at >= 0 && pending.size() >= at + FRAME_HEADER_SIZE) {
                const int length = uint8_t(pending[at + OFS_LENGTH]);
                if (length >= FRAME_HEADER_SIZE && pending.size() >= at + length) {
                    const QByteArray frame = pending.mid(at, length);
                    pending.remove(0, at + length);
                    if (uint8_t(frame[OFS_TYPE]) == type)
                        return frame.mid(OFS_PAYLOAD);
                    continue;
                }
            }
            if (!readSome(100))
                return std::nullopt;
        }
        return std::nullopt;
    }

    // True once the terminal is gone under us: end of file, an error or a hang-up.
    bool waitGone()
    {
        QDeadlineTimer deadline(kWaitMs);
        while (!deadline.hasExpired())
            if (!readSome(100))
                return true;
        return false;
    }

private:
    // False when the line is gone.
    bool readSome(int ms)
    {
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, ms);
        if (r <= 0)
            return true;
        char buf[512];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            pending.append(buf, int(n));
            return true;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return !(p.revents & (POLLHUP | POLLERR));
        return false;
    }

    int fd = -1;
    uint8_t counter = 0;
    QByteArray pending;
};

MsgD_t paramWrite(uint8_t identifier, int32_t value)
{
    MsgD_t m = makeMsgD(ID_PARAM);
    m.length = 17;
    m.payload[1] = identifier;
    m.payload[2] = PARAM_WRITE;
    writeLe32(m.payload + 3, uint32_t(value));
    return m;
}

MsgD_t paramRead()
{
    MsgD_t m = makeParamRead();
    m.length = 17;
    return m;
}

MsgD_t bare(uint8_t type)
{
    MsgD_t m = makeMsgD(type);
    m.length = FRAME_HEADER_SIZE;
    return m;
}

int build(const QByteArray& versionPayload)
{
    return int(readLe32(reinterpret_cast<const uint8_t*>(versionPayload.constData()) + 4 * kBuildWord));
}

bool waitFor(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(kWaitMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

} // namespace

class TestSimBootLoader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useStandInDfuUtil(); }
    void updateThroughBootLoader_data();
    void updateThroughBootLoader();
};

void TestSimBootLoader::updateThroughBootLoader_data()
{
    QTest::addColumn<QStringList>("simOptions");
    QTest::addColumn<int>("firstExit");

    auto row = [](const char* name, const QStringList& simOptions, int firstExit) {
        QTest::newRow(name) << simOptions << firstExit;
    };
    row("clean", {}, 0);
    row("write error, then a clean retry", {"--dfu-write-error-block", "2"}, 74);
    row("silent, then a clean retry", {"--dfu-silent-block", "2"}, 74);
}

void TestSimBootLoader::updateThroughBootLoader()
{
    QFETCH(QStringList, simOptions);
    QFETCH(int, firstExit);

    const QString scratch = QDir::current().absoluteFilePath(QString("run-%1").arg(QTest::currentDataTag()).replace(' ', '-').remove(','));
    QVERIFY(QDir().mkpath(scratch));
    const QString link = scratch + "/link";
    const QString folder = scratch + "/dfu";
    const QString image = scratch + "/firmware.dfu";
    QVERIFY(makeDfuImage(image, firmwarePayload(3000)));
    const BootLoaderState state(QFile::encodeName(folder).toStdString());

    QProcess sim;
    sim.setProcessChannelMode(QProcess::SeparateChannels);
    sim.start(QDir(qEnvironmentVariable("QUORVEL_BIN_DIR")).absoluteFilePath("quorvel-sim"),
              QStringList{"--link", link, "--dfu-state", folder} + simOptions);
    QVERIFY2(sim.waitForStarted(kWaitMs), qPrintable(sim.errorString()));
    QDeadlineTimer started(kWaitMs);
    while (!sim.canReadLine() && !started.hasExpired())
        sim.waitForReadyRead(200);
    QCOMPARE(QString::fromLocal8Bit(sim.readLine()).trimmed(), link);

    LinkClient client;
    QVERIFY(client.open(link));
    const auto version = client.ask(bare(ID_VERSION));
    QVERIFY(version);
    const int oldBuild = build(*version);
    QVERIFY(client.ask(paramWrite(kSleepDelayId, 99)));
    const auto changed = client.ask(paramRead());
    QVERIFY(changed);
    QCOMPARE(int(uint8_t(changed->at(PB_SLEEP_DELAY))), 99);

    // Into the boot loader: the line goes, the DFU device comes.
    QVERIFY(client.send(bare(ID_STM_PROG)));
    QVERIFY(client.waitGone());
    QVERIFY(waitFor([&] { return state.presentSince().has_value(); }));
    QVERIFY(!pathExists(link));

    if (firstExit != 0) {
        const DfuUtilRun failed = runDfuUtil(folder, image);
        QVERIFY2(failed.finished && failed.exitCode == firstExit, failed.out + failed.err);
        QVERIFY(!state.flashed());
        // Still in its boot loader, off the line; a driver clears the fault for the retry.
        QVERIFY(state.presentSince().has_value());
        QVERIFY(!pathExists(link));
        QVERIFY(state.writeFaults(BootLoaderFaults()));
    }
    const DfuUtilRun run = runDfuUtil(folder, image);
    QVERIFY2(run.finished && run.exitCode == 0, run.out + run.err);

    // Back on the same link with the new firmware and factory parameters.
    QVERIFY2(waitFor([&] { return pathExists(link); }), sim.readAllStandardError());
    QVERIFY(client.open(link));
    const auto newVersion = client.ask(bare(ID_VERSION));
    QVERIFY(newVersion);
    QCOMPARE(build(*newVersion), oldBuild + 1);
    const auto params = client.ask(paramRead());
    QVERIFY(params);
    const param_t factory = SimController::defaultParams();
    QCOMPARE(params->mid(1, 19), QByteArray(reinterpret_cast<const char*>(factory.bytes) + 1, 19));
    QVERIFY(!state.presentSince());

    sim.terminate();
    QVERIFY(sim.waitForFinished(kWaitMs));
    QCOMPARE(sim.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestSimBootLoader)
#include "test_sim_bootloader.moc"
