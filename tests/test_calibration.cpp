// The knob calibration: widening scale, state display, buttons and command.

#include "console/calibration.h"

#include <QtTest>

namespace {

// Unit-tests KnobCalibration on its own, with no window and no unit. onStatus takes one knob
// reading per status record and returns a Display holding the state text, the knob's scale and
// value, and two optional indicator styles. In those styles, no value means the label is left as
// it is, while an empty string clears it. onButton(true) is Start and onButton(false) is Sample,
// and the result says whether a calibration command is to be sent. A run goes from IDLE to
// WAIT_MIN on Start, to WAIT_MAX and then FINISHED on each accepted Sample, and back to IDLE on
// the next record.
const QString Idle = "Idle: Click on Start!";
const QString ClickSample = "Click on Sample!";
const QString TurnMin = "Turn to MIN position!";
const QString TurnMax = "Turn to MAX position";
const QString Create = "image: url(:/icons/Create.png);";
const QString Danger = "image: url(:/icons/Danger.png);";
const QString Ok = "image: url(:/icons/OK.png);";
const QString No = "image: url(:/icons/No.png);";
// This is not a real indicator style, so shown() keeps "no value" apart from an empty string.
const QString Unchanged = "<unchanged>";

QString shown(const std::optional<QString>& indicator)
{
    return indicator ? *indicator : Unchanged;
}

// Runs Start, one record and one Sample: the calibration then waits for MAX.
void takeMin(KnobCalibration& calib, int reading)
{
    // A Sample counts only after a record of the current run, which is why onStatus comes between
    // the two buttons.
    calib.onButton(true);
    calib.onStatus(reading);
    QVERIFY(calib.onButton(false));
}

} // namespace

class TestCalibration : public QObject
{
    Q_OBJECT

private slots:
    void knobBounds_data()
    {
        QTest::addColumn<QList<int>>("readings");
        QTest::addColumn<double>("lower");
        QTest::addColumn<double>("upper");

        // The scale starts at lower 3000 and upper 1000. A reading above the lower bound moves
        // that bound to the reading plus 10, and a reading below the upper bound moves it to the
        // reading minus 10, clamped to 0..4095. So 3001 gives 3011, 999 gives 989, 4090 gives 4100
        // and then 4095, and 5 gives -5 and then 0. A reading equal to a bound leaves it alone.
        QTest::newRow("2000 leaves both") << QList<int>{2000} << 3000.0 << 1000.0;
        QTest::newRow("3000 is not above") << QList<int>{3000} << 3000.0 << 1000.0;
        QTest::newRow("1000 is not below") << QList<int>{1000} << 3000.0 << 1000.0;
        QTest::newRow("3001 widens") << QList<int>{3001} << 3011.0 << 1000.0;
        QTest::newRow("999 widens") << QList<int>{999} << 3000.0 << 989.0;
        QTest::newRow("4100 clamps at 4095") << QList<int>{4100} << 4095.0 << 1000.0;
        QTest::newRow("4090 clamps at 4095") << QList<int>{4090} << 4095.0 << 1000.0;
        QTest::newRow("5 clamps at 0") << QList<int>{5} << 3000.0 << 0.0;
        QTest::newRow("-50 clamps at 0") << QList<int>{-50} << 3000.0 << 0.0;
        // 3500 gives 3510 and 500 gives 490; 3200, 900 and 2000 lie inside the scale and leave
        // both bounds.
        QTest::newRow("never narrows") << QList<int>{3500, 500, 3200, 900, 2000} << 3510.0 << 490.0;
        // Even the 32-bit extremes end at the clamps.
        QTest::newRow("extremes of 32 bits") << QList<int>{INT32_MAX, INT32_MIN} << 4095.0 << 0.0;
    }
    void knobBounds()
    {
        QFETCH(QList<int>, readings);
        QFETCH(double, lower);
        QFETCH(double, upper);

        KnobCalibration calib;
        KnobCalibration::Display display;
        for (int reading : readings)
            display = calib.onStatus(reading);
        QCOMPARE(display.knobLower, lower);
        QCOMPARE(display.knobUpper, upper);
        // The value is the last reading itself and is not clamped: -50 stays -50 and 4100 stays
        // 4100.
        QCOMPARE(display.knobValue, readings.last());
        QCOMPARE(calib.knobLowerBound(), lower);
        QCOMPARE(calib.knobUpperBound(), upper);
    }

    void idleDisplay()
    {
        KnobCalibration calib;
        // While idle, a record changes neither indicator.
        const auto display = calib.onStatus(1500);
        QCOMPARE(display.stateText, Idle);
        QCOMPARE(shown(display.minIndicator), Unchanged);
        QCOMPARE(shown(display.maxIndicator), Unchanged);
        // A state code outside the known ones gives "?".
        QCOMPARE(KnobCalibration::stateText(7, true), QString("?"));
    }

    void minPosition_data()
    {
        QTest::addColumn<int>("reading");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("minIndicator");

        // MIN is in range strictly between 60 and 120. So 61 and 119 ask for Sample with the
        // Create style, while 60, 120 and -1 ask to turn to MIN with Danger.
        QTest::newRow("60") << 60 << TurnMin << Danger;
        QTest::newRow("61") << 61 << ClickSample << Create;
        QTest::newRow("119") << 119 << ClickSample << Create;
        QTest::newRow("120") << 120 << TurnMin << Danger;
        QTest::newRow("-1") << -1 << TurnMin << Danger;
    }
    void minPosition()
    {
        QFETCH(int, reading);
        QFETCH(QString, text);
        QFETCH(QString, minIndicator);

        KnobCalibration calib;
        QVERIFY(!calib.onButton(true));  // Start only arms the page
        QCOMPARE(calib.state(), CALIB_WAIT_MIN);
        const auto display = calib.onStatus(reading);
        QCOMPARE(display.stateText, text);
        QCOMPARE(shown(display.minIndicator), minIndicator);
        QCOMPARE(shown(display.maxIndicator), QString());  // emptied, not left
        // The sample is the reading of the latest record, whether in range or not.
        QCOMPARE(calib.minSample(), reading);

        // The MIN verdict on the next record judges the sampled reading.
        QVERIFY(calib.onButton(false));
        const auto next = calib.onStatus(2000);
        // The verdict is Ok when the sampled reading was in range and No otherwise; the 2000 read
        // now plays no part.
        QCOMPARE(shown(next.minIndicator), minIndicator == Create ? Ok : No);
    }

    void maxPosition_data()
    {
        QTest::addColumn<int>("reading");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("maxIndicator");
        QTest::addColumn<QString>("verdict");

        // MAX is in range above 3790: 3791 and 4095 pass, while 3790 and 100 do not. The verdict
        // after the run follows the same split.
        QTest::newRow("3790") << 3790 << TurnMax << Danger << No;
        QTest::newRow("3791") << 3791 << ClickSample << Create << Ok;
        QTest::newRow("4095") << 4095 << ClickSample << Create << Ok;
        QTest::newRow("100") << 100 << TurnMax << Danger << No;
    }
    void maxPosition()
    {
        QFETCH(int, reading);
        QFETCH(QString, text);
        QFETCH(QString, maxIndicator);
        QFETCH(QString, verdict);

        KnobCalibration calib;
        // A MIN sample of 90 is in range, hence Ok on the first record in WAIT_MAX.
        takeMin(calib, 90);
        const auto display = calib.onStatus(reading);
        QCOMPARE(calib.state(), CALIB_WAIT_MAX);
        QCOMPARE(display.stateText, text);
        QCOMPARE(shown(display.minIndicator), Ok);
        QCOMPARE(shown(display.maxIndicator), maxIndicator);

        QVERIFY(calib.onButton(false));
        QCOMPARE(calib.state(), CALIB_FINISHED);
        // After FINISHED, the next record gives the MAX verdict, leaves MIN as it is and returns
        // to IDLE.
        const auto last = calib.onStatus(2000);
        QCOMPARE(shown(last.maxIndicator), verdict);
        QCOMPARE(shown(last.minIndicator), Unchanged);
        QCOMPARE(last.stateText, Idle);
        QCOMPARE(calib.state(), CALIB_IDLE);
    }

    // Mended: a second Sample click before the next record is ignored, so MIN
    // and MAX are never taken at the same spot.
    void oneSamplePerRecord()
    {
        KnobCalibration calib;
        calib.onButton(true);
        calib.onStatus(90);
        int commands = 0;
        // The second Sample has no new record since the first, so it returns false and sends
        // nothing.
        commands += calib.onButton(false);
        commands += calib.onButton(false);
        QCOMPARE(commands, 1);
        QCOMPARE(calib.state(), CALIB_WAIT_MAX);

        // 3900 is in MAX range, so MAX shows Create while MIN shows its Ok verdict; the state
        // waits for a new Sample.
        const auto display = calib.onStatus(3900);  // the MIN verdict, not the MAX one
        QCOMPARE(shown(display.minIndicator), Ok);
        QCOMPARE(shown(display.maxIndicator), Create);
        QCOMPARE(calib.state(), CALIB_WAIT_MAX);
    }

    void sampleWaitsForAReadingOfThisRun()
    {
        KnobCalibration calib;
        // A reading taken before Start does not count for the run.
        calib.onStatus(90);  // read while idle
        calib.onButton(true);
        QVERIFY(!calib.onButton(false));
        QCOMPARE(calib.state(), CALIB_WAIT_MIN);
        calib.onStatus(90);
        QVERIFY(calib.onButton(false));
    }

    void sampleWhileIdleIsIgnored()
    {
        KnobCalibration calib;
        calib.onStatus(90);
        // Sample while idle sends nothing, and the state stays idle.
        QVERIFY(!calib.onButton(false));
        QCOMPARE(calib.state(), CALIB_IDLE);
    }

    void secondRunAfterBadFirstRun()
    {
        KnobCalibration calib;
        // 200 is outside MIN range, so the first record in WAIT_MAX judges MIN as No; 1000 puts
        // MAX at Danger.
        takeMin(calib, 200);
        auto display = calib.onStatus(1000);
        QCOMPARE(shown(display.minIndicator), No);
        QCOMPARE(shown(display.maxIndicator), Danger);
        QVERIFY(calib.onButton(false));
        display = calib.onStatus(1000);
        QCOMPARE(shown(display.maxIndicator), No);
        QCOMPARE(calib.state(), CALIB_IDLE);

        // Start from IDLE sends nothing and zeroes both samples.
        QVERIFY(!calib.onButton(true));
        QCOMPARE(calib.minSample(), 0);
        QCOMPARE(calib.maxSample(), 0);
        display = calib.onStatus(90);
        QCOMPARE(display.stateText, ClickSample);
        QCOMPARE(shown(display.minIndicator), Create);
        // The first record of the new run empties MAX instead of keeping the old No.
        QCOMPARE(shown(display.maxIndicator), QString());
        QVERIFY(calib.onButton(false));
        display = calib.onStatus(3950);
        QCOMPARE(shown(display.minIndicator), Ok);
        QVERIFY(calib.onButton(false));
        display = calib.onStatus(3950);
        QCOMPARE(shown(display.maxIndicator), Ok);
        QCOMPARE(display.stateText, Idle);
    }

    // Mended: Start in the finished state arms a new run and sends nothing;
    // the verdict of the new run never rests on a sample of the old one.
    void startWhenFinished()
    {
        KnobCalibration calib;
        takeMin(calib, 90);
        calib.onStatus(3900);
        QVERIFY(calib.onButton(false));
        QCOMPARE(calib.state(), CALIB_FINISHED);

        // Start in FINISHED arms a new run at WAIT_MIN and zeroes the MAX sample. The next record,
        // at 500, is outside MIN range, so it asks for MIN and empties MAX rather than judging the
        // old sample.
        QVERIFY(!calib.onButton(true));
        QCOMPARE(calib.state(), CALIB_WAIT_MIN);
        QCOMPARE(calib.maxSample(), 0);
        const auto display = calib.onStatus(500);
        QCOMPARE(display.stateText, TurnMin);
        QCOMPARE(shown(display.maxIndicator), QString());
        QCOMPARE(calib.state(), CALIB_WAIT_MIN);
    }

    void enabledButtons()
    {
        KnobCalibration calib;
        // True when both enabled states match the expected ones.
        auto check = [&](bool connected, bool start, bool sample) {
            const auto buttons = calib.enabledButtons(connected);
            return buttons.start == start && buttons.sample == sample;
        };
        // Idle and connected, only Start is enabled; during a run only Sample is; once finished or
        // idle again, only Start is. Without a connection neither button is enabled in any state.
        QVERIFY(check(true, true, false));
        QVERIFY(check(false, false, false));
        calib.onButton(true);
        QVERIFY(check(true, false, true));
        QVERIFY(check(false, false, false));
        calib.onStatus(90);
        calib.onButton(false);
        QVERIFY(check(true, false, true));
        calib.onStatus(3900);
        calib.onButton(false);
        QVERIFY(check(true, true, false));
        QVERIFY(check(false, false, false));
        calib.onStatus(3900);
        QVERIFY(check(true, true, false));
    }

    void calibrationCommand()
    {
        const MsgD_t msg = makeCalibrationCommand();
        // The command has type ID_COMMAND and payload bytes 0x10 and 0x00, and every other byte of
        // the message up to MSGD_SIZE must be zero.
        QCOMPARE(int(msg.type), int(ID_COMMAND));
        QCOMPARE(int(msg.payload[0]), 0x10);
        QCOMPARE(int(msg.payload[1]), 0x00);
        for (int i = 0; i < MSGD_SIZE; ++i) {
            if (i != OFS_TYPE && i != OFS_PAYLOAD && i != OFS_PAYLOAD + 1)
                QCOMPARE(int(msg.bytes()[i]), 0);
        }
    }
};

// Runs without widgets, so no QApplication is needed.
QTEST_GUILESS_MAIN(TestCalibration)
#include "test_calibration.moc"
