// The GUI refresh thread: ticks with the loop on, line-error polls with it
// off (against a real serial channel), and a stop that is never lost and
// ends every sleep at once.

#include "console/guiupdatethread.h"
#include "link/vcom.h"
#include "settings/settingsmanager.h"

#include <QSerialPort>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int WAIT_MS = 20000;
constexpr int HOUR_MS = 3600 * 1000;

// Counts the line-error checks and records the signals in the order the
// thread emits them (direct connections: the lambdas run on the thread).
class ProbeThread : public GuiUpdateThread
{
public:
    ProbeThread(void* channel, int kind) : GuiUpdateThread(nullptr, channel, &kind)
    {
        auto record = [this](const char* name) {
            return [this, name] {
                std::lock_guard<std::mutex> lock(mutex);
                emitted.emplace_back(name);
            };
        };
        connect(this, &GuiUpdateThread::sig_DeviceStatusUpdate, this, record("device"), Qt::DirectConnection);
        connect(this, &GuiUpdateThread::sig_BasicUpdate, this, record("basic"), Qt::DirectConnection);
        connect(this, &GuiUpdateThread::sig_AdvancedUpdate, this, record("advanced"), Qt::DirectConnection);
        connect(this, &GuiUpdateThread::sig_ServiceUpdate, this, record("service"), Qt::DirectConnection);
    }
    ~ProbeThread() override { StopAndWait(); }

    void SetPacing(int start, int tick, int idle)
    {
        startDelayMs = start;
        tickMs = tick;
        idleMs = idle;
    }
    // Plain std containers: Qt's implicit sharing is not visible to TSan.
    std::vector<std::string> Emitted()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return emitted;
    }
    int Count(const char* name)
    {
        const std::vector<std::string> all = Emitted();
        return int(std::count(all.begin(), all.end(), std::string(name)));
    }

    std::atomic<int> lineErrorChecks{0};

protected:
    bool CheckSerialLineError() override
    {
        ++lineErrorChecks;
        return GuiUpdateThread::CheckSerialLineError();
    }

private:
    std::mutex mutex;
    std::vector<std::string> emitted;
};

} // namespace

class TestGuiUpdateThread : public QObject
{
    Q_OBJECT

private:
    SettingsManager* settings = nullptr;

private slots:
    void initTestCase() { settings = new SettingsManager(this); }

    void constructorStoresChannelByKind()
    {
        int dummy = 0;
        int kind = 1;
        GuiUpdateThread serial(nullptr, &dummy, &kind);
        QCOMPARE(serial.ChannelKind(), 1);
        QCOMPARE(static_cast<void*>(serial.SerialChannel()), static_cast<void*>(&dummy));
        QVERIFY(!serial.UsbChannel());
        QVERIFY(!serial.LoopEnabled());
        kind = 2;
        GuiUpdateThread usb(nullptr, &dummy, &kind);
        QCOMPARE(static_cast<void*>(usb.UsbChannel()), static_cast<void*>(&dummy));
        QVERIFY(!usb.SerialChannel());
        kind = 7;
        GuiUpdateThread neither(nullptr, &dummy, &kind);
        QVERIFY(!neither.SerialChannel() && !neither.UsbChannel());
        GuiUpdateThread none(nullptr, &dummy, nullptr);
        QCOMPARE(none.ChannelKind(), 0);
    }

    void loopOnTicksInOrder()
    {
        ProbeThread thread(nullptr, GuiUpdateThread::KindUsb);
        QTest::ignoreMessage(QtDebugMsg, "Enable GUI loop");
        thread.EnableLoop(true);
        thread.start();
        QTRY_VERIFY_WITH_TIMEOUT(thread.Count("service") >= 3, WAIT_MS);
        const std::vector<std::string> emitted = thread.Emitted();
        const char* tick[] = {"device", "basic", "advanced", "service"};
        for (size_t i = 0; i < emitted.size(); ++i)
            QCOMPARE(emitted[i].c_str(), tick[i % 4]);
    }

    // Against a real serial channel holding a parity error: polled while the
    // loop is off, never once the loop is on (not even right after it was
    // switched on), and again when it goes off.
    void lineErrorsPolledOnlyWhileLoopOff()
    {
        VCom channel(settings, [] { return QStringList(); });
        std::atomic<int> reportsFromRefresh{0};
        std::atomic<int> reportedCode{-1};
        ProbeThread thread(&channel, GuiUpdateThread::KindSerial);
        connect(&channel, &VCom::sig_SignalStatus, &channel,
                [&](QString status, QDateTime, bool lineError, int code) {
                    if (QThread::currentThread() == &thread && status == "LineError" && lineError) {
                        reportedCode = code;
                        ++reportsFromRefresh;
                    }
                },
                Qt::DirectConnection);
        // Switch the loop on from the thread itself at the start of an idle
        // turn, as a connection would, so the count at that moment is exact.
        std::atomic<int> checksAtEnable{-1};
        connect(&thread, &GuiUpdateThread::sig_DeviceStatusUpdate, &thread,
                [&] {
                    if (checksAtEnable < 0 && reportsFromRefresh >= 2) {
                        checksAtEnable = thread.lineErrorChecks.load();
                        thread.EnableLoop(true);
                    }
                },
                Qt::DirectConnection);
        channel.procExceptionInSerial(QSerialPort::ParityError);
        thread.SetPacing(10, 10, 10);
        thread.start();

        QTRY_VERIFY_WITH_TIMEOUT(checksAtEnable >= 2, WAIT_MS);
        QCOMPARE(reportedCode.load(), int(QSerialPort::ParityError));
        QTRY_VERIFY_WITH_TIMEOUT(thread.Count("basic") >= 10, WAIT_MS);
        QCOMPARE(thread.lineErrorChecks.load(), checksAtEnable.load());

        // Loop off again (a window move): polling resumes.
        thread.EnableLoop(false);
        QTRY_VERIFY_WITH_TIMEOUT(thread.lineErrorChecks >= checksAtEnable + 2, WAIT_MS);
    }

    void cleanSerialPortReportsNothing()
    {
        VCom channel(settings, [] { return QStringList(); });
        std::atomic<int> reports{0};
        connect(&channel, &VCom::sig_SignalStatus, &channel, [&] { ++reports; }, Qt::DirectConnection);
        ProbeThread thread(&channel, GuiUpdateThread::KindSerial);
        thread.SetPacing(10, 10, 10);
        thread.start();
        QTRY_VERIFY_WITH_TIMEOUT(thread.lineErrorChecks >= 3, WAIT_MS);
        QCOMPARE(reports.load(), 0);
    }

    void usbKindNeverPolls()
    {
        ProbeThread thread(nullptr, GuiUpdateThread::KindUsb);
        thread.SetPacing(10, 10, 10);
        thread.start();
        // Three idle turns begun: two complete ones lie behind.
        QTRY_VERIFY_WITH_TIMEOUT(thread.Count("device") >= 3, WAIT_MS);
        QCOMPARE(thread.lineErrorChecks.load(), 0);
        QCOMPARE(thread.Count("basic"), 0);
    }

    // A stop ends an hour-long sleep at once, in both branches of the loop.
    void stopEndsTheSleep_data()
    {
        QTest::addColumn<bool>("loopOn");
        QTest::newRow("loop off") << false;
        QTest::newRow("loop on") << true;
    }
    void stopEndsTheSleep()
    {
        QFETCH(bool, loopOn);
        ProbeThread thread(nullptr, GuiUpdateThread::KindSerial);
        thread.SetPacing(0, HOUR_MS, HOUR_MS);
        thread.EnableLoop(loopOn);
        thread.start();
        QTRY_VERIFY_WITH_TIMEOUT(thread.Count("device") >= 1, WAIT_MS);
        thread.terminate();
        QTRY_VERIFY_WITH_TIMEOUT(thread.isFinished(), WAIT_MS);
        QCOMPARE(thread.Count("device"), 1);
        QCOMPARE(thread.lineErrorChecks.load(), 0);
    }

    // A stop asked for before the run begins is not lost.
    void stopBeforeRunIsKept()
    {
        ProbeThread thread(nullptr, GuiUpdateThread::KindSerial);
        thread.SetPacing(0, HOUR_MS, HOUR_MS);
        thread.start();
        thread.terminate();
        QTRY_VERIFY_WITH_TIMEOUT(thread.isFinished(), WAIT_MS);
        QVERIFY(thread.Count("device") <= 1);
    }

    // The stop slot reached by name (queued or string connections) is ours.
    void stopSlotByNameNeverKills()
    {
        ProbeThread thread(nullptr, GuiUpdateThread::KindUsb);
        thread.SetPacing(0, HOUR_MS, HOUR_MS);
        thread.start();
        QTRY_VERIFY_WITH_TIMEOUT(thread.Count("device") >= 1, WAIT_MS);
        QVERIFY(QMetaObject::invokeMethod(&thread, "terminate"));
        QVERIFY(thread.StopRequested());
        QTRY_VERIFY_WITH_TIMEOUT(thread.isFinished(), WAIT_MS);
    }

    void restartsAfterStop()
    {
        ProbeThread thread(nullptr, GuiUpdateThread::KindUsb);
        thread.SetPacing(0, 10, 10);
        thread.start();
        QTRY_VERIFY_WITH_TIMEOUT(thread.Count("device") >= 1, WAIT_MS);
        thread.terminate();
        QTRY_VERIFY_WITH_TIMEOUT(thread.isFinished(), WAIT_MS);
        const int before = thread.Count("device");
        thread.start();
        QVERIFY(!thread.StopRequested());
        QTRY_VERIFY_WITH_TIMEOUT(thread.Count("device") >= before + 2, WAIT_MS);
    }

    // The destructor of a sleeping thread returns: it stops the loop itself.
    void destructorStopsSleepingThread()
    {
        int kind = GuiUpdateThread::KindUsb;
        QObject parent;
        auto* thread = new GuiUpdateThread(&parent, nullptr, &kind);
        thread->start();
        QTRY_VERIFY_WITH_TIMEOUT(thread->isRunning(), WAIT_MS);
        // The parent deletes it, as the window does.
    }
};

QTEST_GUILESS_MAIN(TestGuiUpdateThread)
#include "test_guiupdatethread.moc"
