// The list of serial ports: enumeration, comparison, sorting, publication, and
// the device-change source that triggers it.

#include "debuglines.h"
#include "link/devicewatcher.h"
#include "link/vcom.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// What the system's enumeration returns, changeable between notifications.
struct FakePorts
{
    // The names and the call count are held by shared pointers, so every copy of the enumerator
    // handed to VCom sees names changed later by the test and counts into the same integer.
    std::shared_ptr<QStringList> names = std::make_shared<QStringList>();
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    // Returns a lambda holding its own copies of the two pointers; each call raises the count by
    // one and returns a copy of the current names.
    VCom::PortEnumerator enumerator() const
    {
        auto n = names;
        auto c = calls;
        return [n, c] {
            ++*c;
            return *n;
        };
    }
};

} // namespace

using Names = QStringList;

class TestPortWatcher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void constructionPublishesSortedList();
    void constructionWithoutPortsPublishesNothing();
    void notification_data();
    void notification();
    void directoryChangeRunsTheWatcher();
    void sourceFollowsTheUdevDaemon();
};

void TestPortWatcher::initTestCase()
{
    // Installed once for all tests; init then empties what earlier tests left, so each test reads
    // only the debug lines it caused itself.
    DebugLines::install();
}

void TestPortWatcher::init()
{
    DebugLines::take();
}

void TestPortWatcher::constructionPublishesSortedList()
{
    FakePorts ports;
    *ports.names = Names{"COM3", "COM1"};
    VCom vcom(nullptr, ports.enumerator());

    // The enumerator gives COM3 before COM1; the published list is sorted.
    QCOMPARE(vcom.PortList(), (Names{"COM1", "COM3"}));
    const QStringList lines = DebugLines::take();
    // indexOf yields -1 for a missing line; the single check below needs created to be
    // non-negative and the three strictly increasing, so all three lines exist and come in that
    // order.
    const int created = lines.indexOf("Creating new notifier");
    const int enabled = lines.indexOf("Enabling notifier");
    const int published = lines.indexOf("Available ports changed!");
    QVERIFY(created >= 0 && created < enabled && enabled < published);
    QCOMPARE(lines.count("Available ports changed!"), 1);
    // Construction enumerates exactly once.
    QCOMPARE(*ports.calls, 1);
}

void TestPortWatcher::constructionWithoutPortsPublishesNothing()
{
    FakePorts ports;
    // With no ports the list stays empty and nothing is published, though the enumerator still
    // runs once.
    VCom vcom(nullptr, ports.enumerator());
    QVERIFY(vcom.PortList().isEmpty());
    QCOMPARE(DebugLines::take().count("Available ports changed!"), 0);
    QCOMPARE(*ports.calls, 1);
}

void TestPortWatcher::notification_data()
{
    // before is what the constructor enumerates, after is what the notification sees, published
    // says whether a change is announced, portList is the sorted list expected afterwards.
    QTest::addColumn<Names>("before");
    QTest::addColumn<Names>("after");
    QTest::addColumn<bool>("published");
    QTest::addColumn<Names>("portList");

    QTest::newRow("unchanged set") << Names{"ttyACM0", "ttyS0"} << Names{"ttyACM0", "ttyS0"} << false
                                   << Names{"ttyACM0", "ttyS0"};
    // The comparison is by position, so another order is a change (and the
    // sorted list published is the same).
    QTest::newRow("same names reordered") << Names{"ttyS0", "ttyACM0"} << Names{"ttyACM0", "ttyS0"} << true
                                          << Names{"ttyACM0", "ttyS0"};
    // Sorted, ttyACM0 comes before ttyS0 because 'A' precedes 'S'.
    QTest::newRow("controller plugged in") << Names{"ttyS0"} << Names{"ttyS0", "ttyACM0"} << true
                                           << Names{"ttyACM0", "ttyS0"};
    QTest::newRow("controller unplugged") << Names{"ttyS0", "ttyACM0"} << Names{"ttyS0"} << true << Names{"ttyS0"};
    // Losing the last port is a change too, and the empty list is published.
    QTest::newRow("last port gone") << Names{"ttyACM0"} << Names{} << true << Names{};
    // By character code: digits before letters, capitals before lower case.
    QTest::newRow("case-sensitive sort") << Names{} << Names{"com1", "COM2", "COM10", "ttyUSB0"} << true
                                         << Names{"COM10", "COM2", "com1", "ttyUSB0"};
}

void TestPortWatcher::notification()
{
    QFETCH(Names, before);
    QFETCH(Names, after);
    QFETCH(bool, published);
    QFETCH(Names, portList);

    FakePorts ports;
    *ports.names = before;
    VCom vcom(nullptr, ports.enumerator());
    const Names listBefore = vcom.PortList();
    QSignalSpy changed(&vcom, &VCom::sig_portListChanged);
    QSignalSpy enumerated(&vcom, &VCom::sig_EnumerationChanged);
    QSignalSpy exceptions(&vcom, &VCom::sig_ComExceptionError);
    QSignalSpy log(&vcom, &VCom::sig_Log);
    // Drops the debug lines left by construction so the counts below see only the notification.
    DebugLines::take();

    *ports.names = after;
    // Called directly, the slot runs as if a device change had been reported.
    vcom._q_processWatcher();

    // Every notification is logged, whether or not anything changed.
    QCOMPARE(log.count(), 1);
    // The first argument of sig_Log is the function name and the third a path ending in the source
    // file.
    QCOMPARE(log.first().at(0).toString(), QString("_q_processWatcher"));
    QVERIFY(log.first().at(2).toString().endsWith("vcom.cpp"));
    // One sig_ComExceptionError is expected for every notification, changed or not.
    QCOMPARE(exceptions.count(), 1);

    QCOMPARE(changed.count(), published ? 1 : 0);
    QCOMPARE(enumerated.count(), published ? 1 : 0);
    QCOMPARE(DebugLines::take().count("Available ports changed!"), published ? 1 : 0);
    if (published) {
        // sig_portListChanged carries the list in the enumerator's order; sig_EnumerationChanged
        // and PortList carry it sorted.
        QCOMPARE(changed.first().at(0).toStringList(), after);  // raw order
        QCOMPARE(enumerated.first().at(0).toStringList(), portList);
        QCOMPARE(vcom.PortList(), portList);
    } else {
        QCOMPARE(vcom.PortList(), listBefore);
    }

    // The next notification compares with what was seen last.
    vcom._q_processWatcher();
    // The same names a second time publish nothing more, but the call is still logged.
    QCOMPARE(changed.count(), published ? 1 : 0);
    QCOMPARE(log.count(), 2);
}

void TestPortWatcher::directoryChangeRunsTheWatcher()
{
    // Where udev events cannot arrive the device directory is watched; here a
    // scratch directory stands in for /dev.
    QTemporaryDir dev;
    QVERIFY(dev.isValid());
    FakePorts ports;
    VCom vcom(nullptr, ports.enumerator());
    // The watcher is a child object of VCom, so findChild reaches it.
    DeviceWatcher* watcher = vcom.findChild<DeviceWatcher*>();
    QVERIFY(watcher);
    QVERIFY(watcher->IsEnabled());
    // The directory source is started on the scratch folder, replacing whatever source was active.
    QVERIFY(watcher->StartDirectoryWatch(dev.path()));
    QCOMPARE(watcher->ActiveSource(), DeviceWatcher::DirectoryWatch);

    QSignalSpy log(&vcom, &VCom::sig_Log);
    QSignalSpy changed(&vcom, &VCom::sig_portListChanged);
    *ports.names = Names{"ttyACM0"};
    // Creating a file in the watched folder is the change that should run the watcher.
    QFile node(dev.filePath("ttyACM0"));
    QVERIFY(node.open(QIODevice::WriteOnly));
    node.close();
    // Up to 20 s, since directory notifications can arrive late.
    QTRY_VERIFY_WITH_TIMEOUT(changed.count() == 1, 20000);
    QVERIFY(log.count() >= 1);
    QCOMPARE(log.first().at(0).toString(), QString("_q_processWatcher"));
    QCOMPARE(vcom.PortList(), Names{"ttyACM0"});

    // A disabled watcher reports nothing.
    watcher->SetEnabled(false);
    // The call count is taken after disabling; a removal must not run the enumerator again.
    const int calls = *ports.calls;
    QVERIFY(QFile::remove(dev.filePath("ttyACM0")));
    // 300 ms gives a pending notification time to arrive before the count is checked.
    QTest::qWait(300);
    QCOMPARE(*ports.calls, calls);
}

void TestPortWatcher::sourceFollowsTheUdevDaemon()
{
    // A control path that does not exist counts as no daemon running.
    QVERIFY(!DeviceWatcher::UdevRunning(QStringLiteral("/nonexistent/udev/control")));

    DeviceWatcher watcher;
    // Start chooses the udev monitor when the daemon runs and the directory watch otherwise.
    QVERIFY(watcher.Start());
    if (DeviceWatcher::UdevRunning())
        QCOMPARE(watcher.ActiveSource(), DeviceWatcher::UdevMonitor);
    else
        QCOMPARE(watcher.ActiveSource(), DeviceWatcher::DirectoryWatch);

    // The udev monitor itself can be set up wherever netlink is reachable,
    // even if no daemon will ever send on it.
    if (watcher.StartUdev()) {
        // Checked only when StartUdev succeeds, since netlink may be unreachable where the test
        // runs.
        QCOMPARE(watcher.ActiveSource(), DeviceWatcher::UdevMonitor);
        watcher.SetEnabled(true);
        QTest::qWait(50);  // no events: nothing reported, nothing blocks
    }
    // After Stop no source is active.
    watcher.Stop();
    QCOMPARE(watcher.ActiveSource(), DeviceWatcher::NoSource);
}

QTEST_GUILESS_MAIN(TestPortWatcher)
#include "test_portwatcher.moc"
