// The knob calibration page against the simulated controller, its knob held at
// chosen readings: guidance, verdicts at the range boundaries, the knob's
// scale, and the commands that reach the unit.
#include "app/mainwindow.h"
#include "console/calibration.h"
#include "ui_mainwindow.h"
#include "windowfixture.h"

#include <QtTest>
#include <qwt_knob.h>

#include <algorithm>

namespace {

// Drives the calibration page of a real MainWindow against a SimulatedUnit. holdKnob sets the
// reading the unit reports, and showsReading tells when label_Pot displays it, that is, when a
// status record carrying it has reached the page; turnTo combines the two. Most tests share one
// window, opened in initTestCase and unlocked with the protected word, so each test must leave the
// calibration idle for the next; knobScaleClamps and buttonsNeedController use units of their own.
// Indicators are compared by style sheet against the STYLE_INDICATOR constants, and commands are
// counted in the controller's log.
const QString kCreate = QString::fromLatin1(STYLE_INDICATOR_CREATE);
const QString kDanger = QString::fromLatin1(STYLE_INDICATOR_DANGER);
const QString kOk = QString::fromLatin1(STYLE_INDICATOR_OK);
const QString kNo = QString::fromLatin1(STYLE_INDICATOR_NO);
const QString kIdleText = QStringLiteral("Idle: Click on Start!");
const QString kSampleText = QStringLiteral("Click on Sample!");

void holdKnob(SimulatedUnit& unit, int reading)
{
    // setUnit replaces the whole held state, so the current one is copied and only the reading is
    // changed.
    SimUnit u = unit.controller.unit();
    u.knobReading = reading;
    unit.controller.setUnit(u);
}

// True once a status record with this reading has been shown.
bool showsReading(const MainWindow& window, int reading)
{
    // "%02i" pads to two digits, so 5 shows as "05". A new record with the same reading looks no
    // different, so only a change of reading can be seen.
    return window.form()->label_Pot->text() == QString::asprintf("%02i", reading);
}

int calibrationCommands(const SimController& controller)
{
    const std::vector<uint16_t>& log = controller.commands();
    // The log keeps every command since the unit started, so callers compare against a count taken
    // beforehand.
    return int(std::count(log.begin(), log.end(), CALIBRATION_COMMAND_CODE));
}

} // namespace

class TestCalibrationPage : public QObject
{
    Q_OBJECT

    // The procedure tests share one window on the calibration page; each
    // leaves the page idle.
    std::unique_ptr<SimulatedUnit> unit;
    // Declared after unit, so the window is destroyed first; cleanupTestCase keeps that order as
    // well.
    std::unique_ptr<MainWindow> window;

    // Moves the knob and waits for the record that shows it.
    bool turnTo(int reading)
    {
        holdKnob(*unit, reading);
        // qWaitFor keeps processing events until the label matches or 20 seconds pass.
        return QTest::qWaitFor([&] { return showsReading(*window, reading); }, 20000);
    }

    // One run from Start to both verdicts.
    void runCalibration(int minReading, bool minOk, int maxReading, bool maxOk);

private slots:
    void initTestCase();
    void cleanupTestCase();
    void boundaries_data();
    void boundaries();
    void secondSampleBeforeNextRecordIgnored();
    void secondRunAfterBadFirstRun();
    void knobScaleClamps();
    void buttonsNeedController();
};

void TestCalibrationPage::initTestCase()
{
    Q_INIT_RESOURCE(resources);
    SimUnit held;
    // 2000 lies inside the starting scale and outside both calibration ranges.
    held.knobReading = 2000;
    unit = std::make_unique<SimulatedUnit>(SimFaults(), held);
    window = openWindowOn(*unit);
    QVERIFY(window);
    window->show();
    Ui::MainWindow* ui = window->form();
    ModalAnswerer answers;
    // The calibration group sits on the page that pushButtonPC opens with the protected word.
    answers.then(typePasswordAndAccept(servicePassword(QStringLiteral("Protected parameters"))));
    ui->pushButtonPC->click();
    QVERIFY(answers.allAnswered());
    QVERIFY(!ui->groupBoxPC->isHidden());
    // Waits for a first record so that the page is idle and has a reading before any test.
    QVERIFY(turnTo(2000));
    QCOMPARE(ui->label_CalibState->text(), kIdleText);
}

void TestCalibrationPage::cleanupTestCase()
{
    window.reset();
    unit.reset();
}

void TestCalibrationPage::runCalibration(int minReading, bool minOk, int maxReading, bool maxOk)
{
    Ui::MainWindow* ui = window->form();
    // This relies on the previous test having left the calibration idle.
    QCOMPARE(window->Calibration().state(), CALIB_IDLE);
    // Two more commands are expected once the run ends, one per Sample, since Start sends none.
    const int commands = calibrationCommands(unit->controller);

    // Start only arms the page.
    ui->pushButton_Start->click();
    QCOMPARE(window->Calibration().state(), CALIB_WAIT_MIN);
    QVERIFY(!ui->pushButton_Start->isEnabled());
    QVERIFY(ui->pushButton_Sample->isEnabled());

    QVERIFY(turnTo(minReading));
    // A MIN reading in range asks for Sample with Create; one out of range asks to turn to MIN
    // with Danger. Either way the MAX label is emptied.
    QCOMPARE(ui->label_CalibState->text(), minOk ? kSampleText : QString("Turn to MIN position!"));
    QCOMPARE(ui->label_PotMinIndicator->styleSheet(), minOk ? kCreate : kDanger);
    QCOMPARE(ui->label_PotMaxIndicator->styleSheet(), QString());
    ui->pushButton_Sample->click();
    QCOMPARE(window->Calibration().state(), CALIB_WAIT_MAX);

    QVERIFY(turnTo(maxReading));
    // The first record in WAIT_MAX gives the MIN verdict.
    QCOMPARE(ui->label_PotMinIndicator->styleSheet(), minOk ? kOk : kNo);
    QCOMPARE(ui->label_CalibState->text(), maxOk ? kSampleText : QString("Turn to MAX position"));
    QCOMPARE(ui->label_PotMaxIndicator->styleSheet(), maxOk ? kCreate : kDanger);
    ui->pushButton_Sample->click();
    QCOMPARE(window->Calibration().state(), CALIB_FINISHED);
    QVERIFY(ui->pushButton_Start->isEnabled());
    QVERIFY(!ui->pushButton_Sample->isEnabled());

    // The next record gives the MAX verdict and returns to idle.
    QTRY_COMPARE_WITH_TIMEOUT(ui->label_PotMaxIndicator->styleSheet(), maxOk ? kOk : kNo, 20000);
    QCOMPARE(ui->label_PotMinIndicator->styleSheet(), minOk ? kOk : kNo);
    QCOMPARE(window->Calibration().state(), CALIB_IDLE);
    QTRY_COMPARE_WITH_TIMEOUT(ui->label_CalibState->text(), kIdleText, 20000);

    // One command per Sample reached the unit.
    QTRY_COMPARE_WITH_TIMEOUT(calibrationCommands(unit->controller), commands + 2, 20000);
}

void TestCalibrationPage::boundaries_data()
{
    QTest::addColumn<int>("minReading");
    QTest::addColumn<bool>("minOk");
    QTest::addColumn<int>("maxReading");
    QTest::addColumn<bool>("maxOk");
    // Each row sits on a range edge: 61 and 119 are inside MIN and 60 and 120 outside; 3791 and
    // 4095 are inside MAX and 3790 and 2000 outside.
    QTest::newRow("61 in, 3791 in") << 61 << true << 3791 << true;
    QTest::newRow("119 in, 3790 out") << 119 << true << 3790 << false;
    QTest::newRow("60 out, 4095 in") << 60 << false << 4095 << true;
    QTest::newRow("120 out, 2000 out") << 120 << false << 2000 << false;
}

void TestCalibrationPage::boundaries()
{
    QFETCH(int, minReading);
    QFETCH(bool, minOk);
    QFETCH(int, maxReading);
    QFETCH(bool, maxOk);
    // Returning to 2000 first makes the MIN reading differ from the one shown, so turnTo must wait
    // for a new record.
    QVERIFY(turnTo(2000));
    runCalibration(minReading, minOk, maxReading, maxOk);
}

void TestCalibrationPage::secondSampleBeforeNextRecordIgnored()
{
    Ui::MainWindow* ui = window->form();
    QVERIFY(turnTo(90));
    const int commands = calibrationCommands(unit->controller);
    ui->pushButton_Start->click();
    // The Sample text shows that a record of this run has arrived at 90, which is inside MIN
    // range.
    QTRY_COMPARE_WITH_TIMEOUT(ui->label_CalibState->text(), kSampleText, 20000);

    // Two clicks with no status record between them take one sample.
    ui->pushButton_Sample->click();
    ui->pushButton_Sample->click();
    QCOMPARE(window->Calibration().state(), CALIB_WAIT_MAX);
    QVERIFY(ui->pushButton_Sample->isEnabled());
    // Only one command reaches the unit, and the count is still one after drainRequests.
    QTRY_COMPARE_WITH_TIMEOUT(calibrationCommands(unit->controller), commands + 1, 20000);
    QVERIFY(drainRequests(*window, *unit));
    QCOMPARE(calibrationCommands(unit->controller), commands + 1);
    QCOMPARE(window->Calibration().state(), CALIB_WAIT_MAX);

    // The MAX end is still to be sampled.
    QVERIFY(turnTo(3900));
    // MIN is judged Ok from the sample at 90, and 3900 is inside MAX range.
    QCOMPARE(ui->label_PotMinIndicator->styleSheet(), kOk);
    QCOMPARE(ui->label_PotMaxIndicator->styleSheet(), kCreate);
    ui->pushButton_Sample->click();
    QTRY_COMPARE_WITH_TIMEOUT(ui->label_PotMaxIndicator->styleSheet(), kOk, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(calibrationCommands(unit->controller), commands + 2, 20000);
    // After the record carrying the MAX verdict, the page is idle again.
    QCOMPARE(window->Calibration().state(), CALIB_IDLE);
}

void TestCalibrationPage::secondRunAfterBadFirstRun()
{
    Ui::MainWindow* ui = window->form();
    QVERIFY(turnTo(2000));
    // Both ends are out of range, yet the run still completes and sends two commands.
    runCalibration(60, false, 3790, false);

    // A new run judges only its own samples: Sample before its first record is ignored.
    const int commands = calibrationCommands(unit->controller);
    ui->pushButton_Start->click();
    // This Sample is clicked before any record of the new run, so it takes no sample and sends no
    // command.
    ui->pushButton_Sample->click();
    QCOMPARE(window->Calibration().state(), CALIB_WAIT_MIN);
    QVERIFY(drainRequests(*window, *unit));
    QCOMPARE(calibrationCommands(unit->controller), commands);
    QCOMPARE(ui->label_PotMaxIndicator->styleSheet(), QString());
    // A record of the new run at the still-held 3790, which is outside MIN range, shows Danger and
    // empties MAX.
    QCOMPARE(ui->label_PotMinIndicator->styleSheet(), kDanger);

    // Carried on to a good calibration.
    QVERIFY(turnTo(61));
    // 61 is inside MIN range.
    QCOMPARE(ui->label_PotMinIndicator->styleSheet(), kCreate);
    ui->pushButton_Sample->click();
    QVERIFY(turnTo(3791));
    QCOMPARE(ui->label_PotMinIndicator->styleSheet(), kOk);
    ui->pushButton_Sample->click();
    // 3791 is inside MAX range; the good run sends its two commands.
    QTRY_COMPARE_WITH_TIMEOUT(ui->label_PotMaxIndicator->styleSheet(), kOk, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(calibrationCommands(unit->controller), commands + 2, 20000);
}

void TestCalibrationPage::knobScaleClamps()
{
    SimUnit held;
    held.knobReading = 2000;
    // A window of its own, so the shared window's scale is not widened.
    SimulatedUnit own(SimFaults(), held);
    auto w = openWindowOn(own);
    QVERIFY(w);
    QwtKnob* knob = w->form()->Pot_Knob;
    // The scale starts inverted, with lower bound 3000 and upper bound 1000.
    QTRY_VERIFY_WITH_TIMEOUT(showsReading(*w, 2000), 20000);
    // A reading inside the starting scale changes neither bound.
    QCOMPARE(knob->lowerBound(), 3000.0);
    QCOMPARE(knob->upperBound(), 1000.0);

    holdKnob(own, 4100);
    QTRY_VERIFY_WITH_TIMEOUT(showsReading(*w, 4100), 20000);
    // 4100 plus 10 is above 4095, so the lower bound clamps there.
    QCOMPARE(knob->lowerBound(), 4095.0);
    QCOMPARE(knob->upperBound(), 1000.0);

    holdKnob(own, 5);
    QTRY_VERIFY_WITH_TIMEOUT(showsReading(*w, 5), 20000);
    QCOMPARE(w->form()->label_Pot->text(), QString("05"));
    QCOMPARE(knob->lowerBound(), 4095.0);
    // 5 minus 10 is below 0, so the upper bound clamps at 0, while the value stays 5.
    QCOMPARE(knob->upperBound(), 0.0);
    QCOMPARE(knob->value(), 5.0);

    // The scale never narrows again.
    holdKnob(own, 2500);
    // 2500 lies inside the widened scale, so neither bound moves.
    QTRY_VERIFY_WITH_TIMEOUT(showsReading(*w, 2500), 20000);
    QCOMPARE(knob->lowerBound(), 4095.0);
    QCOMPARE(knob->upperBound(), 0.0);
}

void TestCalibrationPage::buttonsNeedController()
{
    SimUnit held;
    held.knobReading = 90;
    SimulatedUnit own(SimFaults(), held);
    // The unit runs before the window exists, and its path is stored as the VCom connection
    // setting for the window built next.
    QVERIFY(own.start());
    setSetting("VCom", "Connection", own.path());
    MainWindow w;
    Ui::MainWindow* ui = w.form();
    // Not yet connected, so both buttons are disabled.
    QVERIFY(!w.IsConnected());
    QVERIFY(!ui->pushButton_Start->isEnabled());
    QVERIFY(!ui->pushButton_Sample->isEnabled());

    QVERIFY(waitConnected(w));
    QVERIFY(ui->pushButton_Start->isEnabled());
    ui->pushButton_Start->click();
    // Start was accepted, and a record at 90, inside MIN range, asks for Sample.
    QTRY_COMPARE_WITH_TIMEOUT(ui->label_CalibState->text(), kSampleText, 20000);
    QVERIFY(ui->pushButton_Sample->isEnabled());

    // The unit goes away: neither button works until it is back.
    own.server.stop();
    // With the server stopped, the window must notice that the connection is gone.
    QVERIFY(waitDisconnected(w));
    QVERIFY(!ui->pushButton_Start->isEnabled());
    QVERIFY(!ui->pushButton_Sample->isEnabled());
    // A click on a disabled button does nothing: the state stays WAIT_MIN, and no command has been
    // sent at all, Start included.
    ui->pushButton_Sample->click();
    QCOMPARE(w.Calibration().state(), CALIB_WAIT_MIN);
    QCOMPARE(calibrationCommands(own.controller), 0);
}

// QTEST_MAIN builds the QApplication that the window needs.
QTEST_MAIN(TestCalibrationPage)
#include "test_calibration_page.moc"
