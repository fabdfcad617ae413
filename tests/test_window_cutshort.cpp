// The window against a simulated unit whose replies are sometimes cut short:
// what the pages show is always one whole reply of the unit, never a stub
// completed with the start of the next reply.
#include "app/mainwindow.h"
#include "protocol/vcommanagerthread.h"
#include "windowfixture.h"

#include <QtTest>

class TestWindowCutShort : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cutShortRepliesNeverReachThePages();
};

void TestWindowCutShort::initTestCase()
{
    Q_INIT_RESOURCE(resources);
    setSetting("StartWindow", "Offline", "0");
}

void TestWindowCutShort::cutShortRepliesNeverReachThePages()
{
    SimFaults faults;
    // Five is prime to the six requests of a poll cycle, so the cut moves
    // through every position, parameter replies included.
    faults.cutShortEvery = 5;
    faults.cutShortBytes = 20;  // the header and half a parameter image
    SimulatedUnit unit(faults);
    std::unique_ptr<MainWindow> window = openWindowOn(unit);
    QVERIFY(window);

    // After every record the window took in, its parameters are the unit's.
    QStringList mixed;
    QObject::connect(window->manager(), &VComManagerThread::sig_NewRxMessage, window.get(), [&](MsgU_t m) {
        if (!windowHoldsUnitParams(*window, unit.controller))
            mixed << QString("after a record of type %1, counter %2").arg(m.type).arg(m.mcnt);
    });
    const int built = unit.controller.repliesBuilt();
    QTRY_VERIFY_WITH_TIMEOUT(unit.controller.repliesBuilt() >= built + 60, 60000);
    QCOMPARE(mixed, QStringList());
    QVERIFY(sessionLogTexts().filter(QRegularExpression("^Incomplete frame dropped: 20 of 30 bytes")).size() >= 1);
}

QTEST_MAIN(TestWindowCutShort)
#include "test_window_cutshort.moc"
