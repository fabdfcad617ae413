// The firmware soak's own rules: which fault each transaction gets, and what
// counts as a wrong verdict. A soak that judged wrongly would pass anything.

#include "soak/firmwarecycle.h"

#include <QtTest>
#include <set>

class TestFirmwareCycle : public QObject {
    Q_OBJECT

private slots:
    void everyClassOncePerCycleEndingClean();
    void lastTransactionIsClean();
    void wrongVerdict_data();
    void wrongVerdict();
    void exitCode();
};

void TestFirmwareCycle::everyClassOncePerCycleEndingClean()
{
    // With a settle wait of 1500 ms the cycle has ten fault classes, and the last one is a default
    // BootLoaderFaults, which means no fault.
    const std::vector<FirmwareFaultClass> cycle = firmwareFaultCycle(1500);
    QCOMPARE(int(cycle.size()), 10);
    QCOMPARE(cycle.back().faults, BootLoaderFaults());
    // The settle wait decides "in time" and "too late".
    QVERIFY(cycle[1].faults.appearAfterMs > 0 && cycle[1].faults.appearAfterMs < 1500);
    QVERIFY(cycle[2].faults.appearAfterMs > 60000);
    // Six consecutive blocks of ten transactions out of 1000: each block uses all ten classes
    // once, and its tenth transaction always gets class 9, the clean one.
    for (int start = 0; start < 60; start += 10) {
        std::set<int> seen;
        for (int i = start; i < start + 10; ++i)
            seen.insert(firmwareFaultIndex(i, 1000));
        QCOMPARE(int(seen.size()), 10);
        QCOMPARE(firmwareFaultIndex(start + 9, 1000), 9);
    }
    // The orders differ, so faults meet the unit in different states.
    QVERIFY(firmwareFaultIndex(0, 1000) != firmwareFaultIndex(10, 1000));
    QVERIFY(firmwareFaultIndex(10, 1000) != firmwareFaultIndex(20, 1000));
}

void TestFirmwareCycle::lastTransactionIsClean()
{
    // Holds even when the count is smaller than one cycle (1, 3) or not a multiple of ten (17), so
    // every run ends on a clean transaction.
    for (int count : {1, 3, 10, 17, 50})
        QCOMPARE(firmwareFaultIndex(count - 1, count), 9);
}

void TestFirmwareCycle::wrongVerdict_data()
{
    QTest::addColumn<int>("lamp");
    QTest::addColumn<bool>("gotImage");
    QTest::addColumn<bool>("wrong");
    // The lamp is stored as int so the column has a plain type QFETCH can read; wrongVerdict()
    // casts it back.
    const auto row = [](const char* name, SoakTransaction::Lamp lamp, bool gotImage, bool wrong) {
        QTest::newRow(name) << int(lamp) << gotImage << wrong;
    };
    // Only green with an image and red with none are right; a lamp that is neither colour is wrong
    // either way.
    row("green, image taken", SoakTransaction::Lamp::Green, true, false);
    row("red, nothing taken", SoakTransaction::Lamp::Red, false, false);
    row("green, nothing taken", SoakTransaction::Lamp::Green, false, true);
    row("red, image taken", SoakTransaction::Lamp::Red, true, true);
    row("neither colour, image taken", SoakTransaction::Lamp::Other, true, true);
    row("neither colour, nothing taken", SoakTransaction::Lamp::Other, false, true);
}

void TestFirmwareCycle::wrongVerdict()
{
    QFETCH(int, lamp);
    QFETCH(bool, gotImage);
    QFETCH(bool, wrong);
    SoakTransaction t;
    t.lamp = SoakTransaction::Lamp(lamp);
    t.gotImage = gotImage;
    QCOMPARE(t.wrongVerdict(), wrong);
}

void TestFirmwareCycle::exitCode()
{
    // A single correct transaction gives 0, but a true first argument or a non-empty reason makes
    // the code 1 anyway.
    FirmwareTally tally({QStringLiteral("none")});
    SoakTransaction right;
    right.lamp = SoakTransaction::Lamp::Green;
    right.gotImage = true;
    tally.add(right);
    QCOMPARE(tally.exitCode(false, QString()), 0);
    QCOMPARE(tally.exitCode(true, QString()), 1);
    QCOMPARE(tally.exitCode(false, QStringLiteral("transaction 2: not over")), 1);

    // Copies, so each defect is judged alone; falseVerified makes the code 1 even though its lamp
    // and image are right.
    FirmwareTally lied = tally;
    SoakTransaction verified = right;
    verified.falseVerified = true;
    lied.add(verified);
    QCOMPARE(lied.exitCode(false, QString()), 1);

    FirmwareTally stale = tally;
    SoakTransaction oldVersion = right;
    oldVersion.versionStale = true;
    stale.add(oldVersion);
    QCOMPARE(stale.exitCode(false, QString()), 1);

    // Added to the original only after the copies were taken, so they don't see it.
    SoakTransaction wrong;
    wrong.lamp = SoakTransaction::Lamp::Red;
    wrong.gotImage = true;
    tally.add(wrong);
    QCOMPARE(tally.wrongVerdicts(), 1);
    QCOMPARE(tally.exitCode(false, QString()), 1);
}

QTEST_GUILESS_MAIN(TestFirmwareCycle)
#include "test_firmwarecycle.moc"
