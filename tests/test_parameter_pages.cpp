// The user and protected parameter pages against the simulated controller:
// what a parameter image shows, what Apply, Save and Cancel send, and what the
// unit stores in the end.
#include "app/mainwindow.h"
#include "console/catalogues.h"
#include "ui_mainwindow.h"
#include "windowfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QRadioButton>
#include <QMessageBox>
#include <QToolTip>
#include <QtTest>

#include <algorithm>

namespace {

// Tests compare button style sheets to this exact string to decide whether the window flags an
// Apply or Save as outstanding. An empty style sheet means not flagged.
const QString kYellow = QStringLiteral("background-color: rgb(255, 255, 0);");

// Starts from the simulator's default image and overwrites only the four motor and encoder bytes,
// so every other field keeps its default. Each int is cut to uint8_t, so a value above 255 would
// wrap. For example, unitImage(0, 0, 1, 0) is the first row of imageFillsPages_data.
param_t unitImage(int motorType, int runningMotor, int encoder, int manufacturer)
{
    param_t p = SimController::defaultParams();
    p.bytes[PB_MOTOR_TYPE] = uint8_t(motorType);
    p.bytes[PB_RUNNING_MOTOR] = uint8_t(runningMotor);
    p.bytes[PB_ENCODER] = uint8_t(encoder);
    p.bytes[PB_MOTOR_MANUF] = uint8_t(manufacturer);
    return p;
}

// The parameter writes the unit received from the given position on, as "id=value,...".
QString writesSince(const SimController& controller, size_t from)
{
    // Collects the items in log order and keeps repeats, so a motor type written twice shows
    // twice, as in "51=3,55=3,51=3". A start at or past the end gives "", which the tests read as
    // nothing sent.
    QStringList items;
    const std::vector<SimParamWrite>& log = controller.paramWrites();
    for (size_t i = from; i < log.size(); ++i)
        items << QStringLiteral("%1=%2").arg(log[i].identifier).arg(log[i].value);
    return items.join(QLatin1Char(','));
}

QList<int> selectedRows(const QListWidget* list)
{
    // The rows are sorted so that the comparison with a literal such as {2, 8, 9} does not depend
    // on the order selectedItems() returns. With no selection the list is empty, as in the analog
    // row.
    QList<int> rows;
    for (const QListWidgetItem* item : list->selectedItems())
        rows << list->row(item);
    std::sort(rows.begin(), rows.end());
    return rows;
}

// A click on a list row, as the operator makes it.
void clickRow(QListWidget* list, int row)
{
    QListWidgetItem* item = list->item(row);
    // A failed QVERIFY here records the failure and returns from this helper only. The calling
    // test then goes on to its next line.
    QVERIFY(item);
    // The row is scrolled into view first because the click goes to the viewport at the item's
    // visual rectangle. For a row out of view, that rectangle lies outside the viewport.
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(item).center());
}

// Chooses an entry of a drop-down list with the arrow keys, as the operator can.
void chooseWithKeys(QComboBox* combo, const QString& text)
{
    // The entry is looked up by its shown text, and a text not in the list fails at once.
    // Otherwise the loop would have no target.
    const int target = combo->findText(text);
    QVERIFY2(target >= 0, qPrintable(text));
    // Each key press moves one entry, so every entry between the start and the target becomes
    // current on the way, as an operator's arrow keys would make it.
    while (combo->currentIndex() != target) {
        const int before = combo->currentIndex();
        QTest::keyClick(combo, before < target ? Qt::Key_Down : Qt::Key_Up);
        // This check stops the loop when a key press leaves the index where it was. Without it,
        // the loop would never end.
        QVERIFY(combo->currentIndex() != before);
    }
}

// Opens the protected page with the supervisor word.
void openProtectedPage(MainWindow& window)
{
    Ui::MainWindow* ui = window.form();
    // The queued answer types the supervisor word into the modal dialog that the button opens.
    // allAnswered() then confirms that such a dialog actually appeared.
    ModalAnswerer answers;
    answers.then(typePasswordAndAccept(servicePassword(QStringLiteral("Protected parameters"))));
    ui->pushButtonPP->click();
    QVERIFY(answers.allAnswered());
    // Tab 1 is the protected page, the first of the titles in kOpenTitles.
    QCOMPARE(ui->tabWidget->currentIndex(), 1);
    QVERIFY(!ui->protectedWidget->isHidden());
}

void typeInto(QLineEdit* edit, const QString& text)
{
    // The field is cleared first so the entry replaces the old text instead of adding to it.
    // keyClicks then sends real key events, so the window reacts as it would to typing.
    edit->clear();
    QTest::keyClicks(edit, text);
}

QStringList tabTitles(const MainWindow& window)
{
    QTabWidget* tabs = window.form()->tabWidget;
    // Reads tabs 1 to 3, the tabs whose titles the window swaps for "..." while they are locked.
    return {tabs->tabText(1), tabs->tabText(2), tabs->tabText(3)};
}

const QStringList kOpenTitles = {"Protected parameters", "Potentiometer", "Software download"};
// These titles are shown while a motor choice is pending and not yet applied or cancelled.
const QStringList kLockedTitles = {"...", "...", "..."};

} // namespace

class TestParameterPages : public QObject
{
    Q_OBJECT

    // The protected-entry table shares one window; each row starts from the
    // unit's default parameters.
    std::unique_ptr<SimulatedUnit> sharedUnit;
    // This window is created by the first protectedEntries row, opened on sharedUnit, and kept for
    // the rest of that table.
    std::unique_ptr<MainWindow> sharedWindow;

private slots:
    void initTestCase()
    {
        // Registers the resource bundle named "resources" so that resource paths such as
        // ":/main/LM44.png" resolve in this test binary.
        Q_INIT_RESOURCE(resources);
        // If initTestCase fails, QtTest runs no test function, so a missing supervisor word stops
        // the run here. Without this check, it would only fail later inside every
        // openProtectedPage call.
        QVERIFY(!servicePassword(QStringLiteral("Protected parameters")).isEmpty());
    }
    void cleanupTestCase()
    {
        // The window is released before the unit it was opened on.
        sharedWindow.reset();
        sharedUnit.reset();
    }

    // QtTest pairs each slot named X_data with slot X and runs X once per row that X_data adds.
    void imageFillsPages_data();
    void imageFillsPages();
    void editPendingKeepsEdits();
    void protectedEntries_data();
    void protectedEntries();
    void applyWithoutChangeSendsNothing();
    void motorChangeCancelledThenApplied();
    void kitChoiceOnApply();
    void analogUnitKeepsMotorType();
    void lensChoiceAppliedFromProtectedPage();
    void cancelUndoesEveryEdit_data();
    void cancelUndoesEveryEdit();
    void cancelKeepsUnitsMotorType();
    void directionChosenOnEitherPage_data();
    void directionChosenOnEitherPage();
};

void TestParameterPages::imageFillsPages_data()
{
    QTest::addColumn<param_t>("image");
    QTest::addColumn<QList<int>>("kitRows");
    QTest::addColumn<QString>("kitText");
    QTest::addColumn<int>("encoderRow");
    QTest::addColumn<QString>("encoderText");
    QTest::addColumn<QString>("runningText");
    QTest::addColumn<QString>("frameStyle");
    QTest::addColumn<QString>("activeKitText");
    QTest::addColumn<bool>("editing");

    // kitRows are the product-kit rows the image selects, and several kits can match one motor and
    // encoder. The two kit names are then joined with " | " in the labels.
    QTest::newRow("motor 0 encoder 1: two kits") << unitImage(0, 0, 1, 0) << QList<int>{1, 7}
                                                 << "LM44-F256 | Preston DM-1" << 1 << "256" << "Faulhaber 2342"
                                                 << "font: bold 22px;" << "LM44-F256 | Preston DM-1" << true;
    // With this encoder, only row 0, "Custom", is selected, and the encoder list's row 3 shows
    // "1024".
    QTest::newRow("encoder 3: blank row, 1024") << unitImage(0, 0, 3, 0) << QList<int>{0} << "Custom" << 3 << "1024"
                                               << "Faulhaber 2342" << "font: bold 22px;" << "Custom" << true;
    // With these running-motor values, the active-motor frames show a picture instead of bold
    // text, and the active-kit labels stay empty.
    QTest::newRow("running 4 encoder 0: LM44 picture")
        << unitImage(4, 4, 0, 4) << QList<int>{3} << "LM44-M512" << 2 << "512" << "Maxon DCX22S"
        << "image: url(:/main/LM44.png);" << "" << true;
    QTest::newRow("running 1 encoder 1: LM31 picture")
        << unitImage(1, 1, 1, 1) << QList<int>{4} << "LM31-256" << 1 << "256" << "Faulhaber 1727"
        << "image: url(:/main/LM31.png);" << "" << true;
    // The image shown as "Analog" selects no kit and expects every editor to be disabled.
    QTest::newRow("running analog: no editing") << unitImage(2, 2, 1, 2) << QList<int>{} << "Analog" << 1 << "256"
                                                << "Analog" << "" << "" << false;
}

void TestParameterPages::imageFillsPages()
{
    QFETCH(param_t, image);
    QFETCH(QList<int>, kitRows);
    QFETCH(QString, kitText);
    QFETCH(int, encoderRow);
    QFETCH(QString, encoderText);
    QFETCH(QString, runningText);
    QFETCH(QString, frameStyle);
    QFETCH(QString, activeKitText);
    QFETCH(bool, editing);

    SimulatedUnit unit;
    unit.controller.setParams(image);
    auto window = openWindowOn(unit);
    QVERIFY(window);
    Ui::MainWindow* ui = window->form();

    // The running motor needs a status record first; a later refresh catches up.
    QTRY_COMPARE_WITH_TIMEOUT(ui->label_UserTab_RunningMotorType->text(), runningText, 20000);
    // The protected page's manufacturer label repeats the running-motor text of the user page.
    QCOMPARE(ui->label_ProtectedTab_MotorManufacturer->text(), runningText);

    QCOMPARE(selectedRows(ui->listWidget_UserTab_ProductKit), kitRows);
    QCOMPARE(ui->label_ProtectedTab_SelectedProductKit->text(), kitText);
    QCOMPARE(ui->listWidget_UserTab_EncoderType->currentRow(), encoderRow);
    QCOMPARE(ui->label_UserTab_RunningEncoderType->text(), encoderText);
    QCOMPARE(ui->label_ProtectedTab_EncoderType->text(), encoderText);
    // Both active-motor frames must carry the same style sheet. The user-page frame's object name
    // is used as it stands.
    QCOMPARE(ui->frame_UserTabe_ActiveMotor->styleSheet(), frameStyle);
    QCOMPARE(ui->frame_ProtectedTab_ActiveMotor->styleSheet(), frameStyle);
    QCOMPARE(ui->label_UserActiveProductKits->text(), activeKitText);
    QCOMPARE(ui->label_ProtectedActiveProductKits->text(), activeKitText);

    // The editors come from both pages. Each must be enabled exactly when the row's editing flag
    // is true, and a failure names the widget by its object name.
    const QWidget* const editors[] = {ui->pushButton_UserTab_Apply, ui->pushButton_ProtectedTab_Save,
                                      ui->lineEdit_ProtectedTab_RunSpeed, ui->listWidget_UserTab_EncoderType,
                                      ui->listWidget_UserTab_ProductKit, ui->comboBox_UserTab_MotorManufacturer,
                                      ui->radioButton_UserTab_Dir1};
    for (const QWidget* w : editors)
        QVERIFY2(w->isEnabled() == editing, qPrintable(w->objectName()));

    // The stored manufacturer picks the list's contents.
    QComboBox* manufacturers = ui->comboBox_UserTab_MotorManufacturer;
    // The manufacturer list holds one entry, "Analog", when the stored code is MOTOR_ANALOG.
    // Otherwise it holds four entries, with the stored code's text current.
    const int stored = image.bytes[PB_MOTOR_MANUF];
    if (stored == MOTOR_ANALOG) {
        QCOMPARE(manufacturers->count(), 1);
        QCOMPARE(manufacturers->currentText(), QString("Analog"));
    } else {
        QCOMPARE(manufacturers->count(), 4);
        QCOMPARE(manufacturers->currentText(), motorText(stored));
    }
}

void TestParameterPages::editPendingKeepsEdits()
{
    SimulatedUnit unit;
    auto window = openWindowOn(unit);
    QVERIFY(window);
    window->show();
    Ui::MainWindow* ui = window->form();
    openProtectedPage(*window);

    typeInto(ui->lineEdit_ProtectedTab_RunSpeed, "4000");
    // Typing alone makes the edit pending and turns the protected Apply yellow; nothing is sent
    // yet.
    QVERIFY(window->EditPending());
    QCOMPARE(ui->pushButton_ProtectedTab_Apply->styleSheet(), kYellow);

    // The unit changes meanwhile: only the user page's value labels follow.
    param_t changed = SimController::defaultParams();
    // The new image differs from the defaults in run speed, sleep delay, direction and encoder.
    // This lets each kind of widget be checked for whether it follows the unit.
    changed.setRunSpeed(3500);
    changed.bytes[PB_SLEEP_DELAY] = 40;
    changed.bytes[PB_DIRECTION] = 1;
    changed.bytes[PB_ENCODER] = ENCODER_512;
    unit.controller.setParams(changed);
    // The window must first hold the changed image. Otherwise the checks below could pass simply
    // because no refresh had arrived yet.
    QTRY_VERIFY_WITH_TIMEOUT(windowHoldsUnitParams(*window, unit.controller), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(ui->label_UserTab_MaxRunSpeed->text(), QString("3500"), 20000);
    QCOMPARE(ui->label_UserTab_SleepDelay->text(), QString("40"));
    // While the edit is pending, the edit widgets keep what they showed: the typed 4000, the
    // default sleep delay 30, direction 0 and encoder row 1.
    QCOMPARE(ui->lineEdit_ProtectedTab_RunSpeed->text(), QString("4000"));
    QCOMPARE(ui->lineEdit_ProtectedTab_SleepDelay->text(), QString("30"));
    QVERIFY(ui->radioButton_UserTab_Dir0->isChecked());
    QCOMPARE(ui->listWidget_UserTab_EncoderType->currentRow(), 1);

    // Cancel ends the edit; the next image fills every widget again.
    ui->pushButton_ProtectedTab_Cancel->click();
    QVERIFY(!window->EditPending());
    // After Cancel, a refresh fills the edit widgets from the unit: run speed 3500, sleep delay
    // 40, direction 1, and encoder row 2 for ENCODER_512.
    QTRY_COMPARE_WITH_TIMEOUT(ui->lineEdit_ProtectedTab_RunSpeed->text(), QString("3500"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(ui->lineEdit_ProtectedTab_SleepDelay->text(), QString("40"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(ui->radioButton_UserTab_Dir1->isChecked(), 20000);
    QCOMPARE(ui->listWidget_UserTab_EncoderType->currentRow(), 2);
    // Cancel sent no run speed, so the unit still holds 3500, not the typed 4000.
    QCOMPARE(unit.controller.params().runSpeed(), 3500);
}

void TestParameterPages::protectedEntries_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("entry");
    // The run speed is typed after the field's entry and before Apply.
    QTest::addColumn<QString>("runSpeedEntry");  // typed as well, when not empty
    // Otherwise, the writes are listed in send order as "id=value" items, compared exactly with
    // writesSince.
    QTest::addColumn<QString>("writes");         // empty: refused, nothing sent

    // A refused field blocks the whole Apply. The valid run speed typed with it is not sent
    // either.
    QTest::newRow("sleep 300 with a valid run speed") << "SleepDelay" << "300" << "3200" << "";
    QTest::newRow("sleep 255") << "SleepDelay" << "255" << "" << "46=255";
    // Current entries are rounded to a whole number, with .5 rounding up, and a decimal comma is
    // accepted like a point.
    QTest::newRow("current 49.5 rounds up") << "InitCurrLimit" << "49.5" << "" << "48=50";
    QTest::newRow("current 49.4 rounds down") << "InitCurrLimit" << "49.4" << "" << "48=49";
    QTest::newRow("current 49,5 decimal comma") << "InitCurrLimit" << "49,5" << "" << "48=50";
    // Entries above 100, below 0, and "nan" or "inf" are all refused.
    QTest::newRow("current 100.4") << "InitCurrLimit" << "100.4" << "" << "";
    QTest::newRow("current -0.2") << "InitCurrLimit" << "-0.2" << "" << "";
    QTest::newRow("current nan") << "InitCurrLimit" << "nan" << "" << "";
    QTest::newRow("current inf") << "InitCurrLimit" << "inf" << "" << "";
    // Run speed 0 and non-numeric text are refused.
    QTest::newRow("run speed 0") << "RunSpeed" << "0" << "" << "";
    QTest::newRow("run speed text") << "RunSpeed" << "fast" << "" << "";
    // With two valid fields, the current (48) goes out before the run speed (49).
    QTest::newRow("run speed with current 49.5") << "InitCurrLimit" << "49.5" << "3200" << "48=50,49=3200";
}

void TestParameterPages::protectedEntries()
{
    QFETCH(QString, field);
    QFETCH(QString, entry);
    QFETCH(QString, runSpeedEntry);
    QFETCH(QString, writes);

    const param_t defaults = SimController::defaultParams();
    // Only the first row opens the window and the protected page. Later rows reuse both, which is
    // why each row resets the state below before its own checks.
    if (!sharedWindow) {
        sharedUnit = std::make_unique<SimulatedUnit>();
        sharedWindow = openWindowOn(*sharedUnit);
        QVERIFY(sharedWindow);
        sharedWindow->show();
        openProtectedPage(*sharedWindow);
    }
    SimulatedUnit& unit = *sharedUnit;
    MainWindow& window = *sharedWindow;
    Ui::MainWindow* ui = window.form();

    // Back to the unit's defaults, shown on the page (Cancel ends a refused row's edit).
    ui->pushButton_ProtectedTab_Cancel->click();
    // After the reset, the defaults show on the page as run speed 3000, current 80 and sleep delay
    // 30.
    unit.controller.setParams(defaults);
    QTRY_VERIFY_WITH_TIMEOUT(windowHoldsUnitParams(window, unit.controller), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(ui->lineEdit_ProtectedTab_RunSpeed->text(), QString("3000"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(ui->lineEdit_ProtectedTab_InitCurrLimit->text(), QString("80"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(ui->lineEdit_ProtectedTab_SleepDelay->text(), QString("30"), 20000);
    // Save clears the Save buttons left yellow by an earlier accepted row. That way, a refused row
    // can expect empty Save style sheets. The mark is taken after Save so only this row's writes
    // count.
    ui->pushButton_ProtectedTab_Save->click();
    const size_t mark = unit.controller.paramWrites().size();

    // The field name completes the object name; for example, "SleepDelay" gives
    // lineEdit_ProtectedTab_SleepDelay.
    auto* edit = window.findChild<QLineEdit*>(QStringLiteral("lineEdit_ProtectedTab_") + field);
    QVERIFY(edit);
    typeInto(edit, entry);
    if (!runSpeedEntry.isEmpty())
        typeInto(ui->lineEdit_ProtectedTab_RunSpeed, runSpeedEntry);
    ui->pushButton_ProtectedTab_Apply->click();

    if (writes.isEmpty()) {
        // Refused: the field shows the unit's value again and nothing leaves.
        QCOMPARE(ui->pushButton_ProtectedTab_Apply->styleSheet(), kYellow);
        QCOMPARE(ui->pushButton_ProtectedTab_Save->styleSheet(), QString());
        QCOMPARE(ui->pushButton_UserTab_Save->styleSheet(), QString());
        // Each field's expected value is its default from the reset above. For example, a refused
        // "nan" in InitCurrLimit must show "80" again.
        const QString unitValue = field == "RunSpeed"        ? QString("3000")
                                  : field == "InitCurrLimit" ? QString("80")
                                                             : QString("30");
        QCOMPARE(edit->text(), unitValue);
        // drainRequests lets every outstanding request run, so a late write would still appear in
        // the check that follows.
        QVERIFY(drainRequests(window, unit));
        QCOMPARE(writesSince(unit.controller, mark), QString());
        // The operator's other entries stay through the refreshes, Apply yellow.
        QTRY_VERIFY_WITH_TIMEOUT(windowHoldsUnitParams(window, unit.controller), 20000);
        QVERIFY(drainRequests(window, unit));
        if (!runSpeedEntry.isEmpty())
            QCOMPARE(ui->lineEdit_ProtectedTab_RunSpeed->text(), runSpeedEntry);
        QCOMPARE(edit->text(), unitValue);
        QCOMPARE(ui->pushButton_ProtectedTab_Apply->styleSheet(), kYellow);
        QVERIFY(window.EditPending());
        // The whole stored image must still equal the defaults byte for byte.
        QVERIFY(std::memcmp(unit.controller.params().bytes, defaults.bytes, sizeof defaults.bytes) == 0);
    } else {
        // On acceptance, Apply clears and both Save buttons turn yellow, since the unit now holds
        // values not yet saved.
        QCOMPARE(ui->pushButton_ProtectedTab_Apply->styleSheet(), QString());
        QCOMPARE(ui->pushButton_ProtectedTab_Save->styleSheet(), kYellow);
        QCOMPARE(ui->pushButton_UserTab_Save->styleSheet(), kYellow);
        QTRY_COMPARE_WITH_TIMEOUT(writesSince(unit.controller, mark), writes, 20000);
        // The unit's answer fills the page.
        QTRY_VERIFY_WITH_TIMEOUT(windowHoldsUnitParams(window, unit.controller), 20000);
        const QStringList written = writes.split(QLatin1Char(','));
        for (const QString& w : written) {
            // paramSlot gives the image offset and size for an identifier. Four-byte slots are
            // read as little-endian signed values, and all others as one byte. For example,
            // "48=50" needs the byte at that slot to equal 50.
            const auto slot = SimController::paramSlot(w.section('=', 0, 0).toInt());
            const int value = w.section('=', 1).toInt();
            const int stored = slot.second == 4 ? int(readLeS32(unit.controller.params().bytes + slot.first))
                                                : unit.controller.params().bytes[slot.first];
            QCOMPARE(stored, value);
        }
        // The edited field must end up showing the first written value. For example, an entry of
        // 49.5 in InitCurrLimit comes back as "50".
        QTRY_COMPARE_WITH_TIMEOUT(edit->text(), writes.section(',', 0, 0).section('=', 1), 20000);
    }
}

void TestParameterPages::applyWithoutChangeSendsNothing()
{
    SimulatedUnit unit;
    auto window = openWindowOn(unit);
    QVERIFY(window);
    window->show();
    Ui::MainWindow* ui = window->form();
    openProtectedPage(*window);

    // A change applied: both Save buttons turn yellow and the unit's answer fills the pages.
    typeInto(ui->lineEdit_ProtectedTab_RunSpeed, "3200");
    ui->pushButton_ProtectedTab_Apply->click();
    // Apply on the protected page turns the Save buttons of both pages yellow.
    QCOMPARE(ui->pushButton_UserTab_Save->styleSheet(), kYellow);
    QCOMPARE(ui->pushButton_ProtectedTab_Save->styleSheet(), kYellow);
    QTRY_COMPARE_WITH_TIMEOUT(unit.controller.params().runSpeed(), 3200, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(ui->label_UserTab_MaxRunSpeed->text(), QString("3200"), 20000);
    // The mark is taken only once ParamWritesPending() reports -1. This keeps a write from the
    // earlier Apply from landing after it.
    QTRY_VERIFY_WITH_TIMEOUT(window->ParamWritesPending() == -1, 20000);

    // Apply on either page with nothing changed sends nothing and keeps Save yellow.
    const size_t mark = unit.controller.paramWrites().size();
    // With nothing edited since the last Apply, Apply on either page sends nothing. Save stays
    // yellow, and the protected Apply is not flagged.
    ui->pushButton_ProtectedTab_Apply->click();
    ui->pushButton_UserTab_Apply->click();
    QVERIFY(drainRequests(*window, unit));
    QCOMPARE(writesSince(unit.controller, mark), QString());
    QCOMPARE(ui->pushButton_UserTab_Save->styleSheet(), kYellow);
    QCOMPARE(ui->pushButton_ProtectedTab_Save->styleSheet(), kYellow);
    QCOMPARE(ui->pushButton_ProtectedTab_Apply->styleSheet(), QString());

    // Save asks the unit for its parameters and clears both Save buttons.
    const int reads = unit.controller.requestCount(ID_PARAM);
    ui->pushButton_UserTab_Save->click();
    QCOMPARE(ui->pushButton_UserTab_Save->styleSheet(), QString());
    QCOMPARE(ui->pushButton_ProtectedTab_Save->styleSheet(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(unit.controller.requestCount(ID_PARAM) >= reads + 2, 20000);
    QCOMPARE(writesSince(unit.controller, mark), QString());
}

void TestParameterPages::motorChangeCancelledThenApplied()
{
    SimulatedUnit unit;
    auto window = openWindowOn(unit);
    QVERIFY(window);
    window->show();
    Ui::MainWindow* ui = window->form();
    QComboBox* manufacturers = ui->comboBox_UserTab_MotorManufacturer;
    QCOMPARE(manufacturers->currentText(), QString("Faulhaber 2342"));

    // An earlier Apply left both Save buttons yellow.
    size_t mark = unit.controller.paramWrites().size();
    // The buzzer change followed by Apply leaves the Save buttons yellow before the motor is
    // chosen. Its single write is "81=0".
    ui->checkBoxBuzzer->click();
    ui->pushButton_UserTab_Apply->click();
    QCOMPARE(ui->pushButton_ProtectedTab_Save->styleSheet(), kYellow);
    QTRY_COMPARE_WITH_TIMEOUT(writesSince(unit.controller, mark), QString("81=0"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(windowHoldsUnitParams(*window, unit.controller), 20000);

    // Choosing a manufacturer sends the motor type at once and locks the other tabs.
    mark = unit.controller.paramWrites().size();
    // Choosing a manufacturer sends only the motor type (51) at once, locks tabs 1 to 3 and flags
    // Apply. The stored manufacturer byte keeps its old value.
    chooseWithKeys(manufacturers, "Faulhaber 1741");
    QVERIFY(window->TabsLocked());
    QCOMPARE(tabTitles(*window), kLockedTitles);
    QCOMPARE(ui->pushButton_UserTab_Apply->styleSheet(), kYellow);
    QTRY_COMPARE_WITH_TIMEOUT(writesSince(unit.controller, mark), QString("51=3"), 20000);
    QCOMPARE(int(unit.controller.params().bytes[PB_MOTOR_TYPE]), int(MOTOR_FAULHABER_1741));
    QCOMPARE(int(unit.controller.params().bytes[PB_MOTOR_MANUF]), int(MOTOR_FAULHABER_2342));
    // The forced refreshes leave the operator's choice in the list.
    QTRY_COMPARE_WITH_TIMEOUT(ui->label_UserTab_RunningMotorType->text(), QString("Faulhaber 1741"), 20000);
    QCOMPARE(manufacturers->currentText(), QString("Faulhaber 1741"));

    // Cancel puts the unit's own motor type back and asks for the parameters.
    mark = unit.controller.paramWrites().size();
    // Cancel unlocks the tabs, ends the edit and clears all four Apply and Save flags, including
    // the Save flag left by the buzzer Apply. It also writes the unit's own manufacturer back as
    // the motor type, "51=0".
    ui->pushButton_UserTab_Cancel->click();
    QVERIFY(!window->TabsLocked());
    QVERIFY(!window->EditPending());
    QCOMPARE(tabTitles(*window), kOpenTitles);
    for (QPushButton* b : {ui->pushButton_UserTab_Apply, ui->pushButton_ProtectedTab_Apply, ui->pushButton_UserTab_Save,
                           ui->pushButton_ProtectedTab_Save})
        QCOMPARE(b->styleSheet(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(writesSince(unit.controller, mark), QString("51=0"), 20000);
    QCOMPARE(int(unit.controller.params().bytes[PB_MOTOR_TYPE]), int(MOTOR_FAULHABER_2342));
    QTRY_COMPARE_WITH_TIMEOUT(manufacturers->currentText(), QString("Faulhaber 2342"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(ui->label_UserTab_RunningMotorType->text(), QString("Faulhaber 2342"), 20000);

    // Chosen again and applied: the unit stores the manufacturer and the motor type.
    mark = unit.controller.paramWrites().size();
    // Choosing again resends the motor type at once.
    chooseWithKeys(manufacturers, "Faulhaber 1741");
    QCOMPARE(tabTitles(*window), kLockedTitles);
    QTRY_COMPARE_WITH_TIMEOUT(writesSince(unit.controller, mark), QString("51=3"), 20000);
    // Apply then writes the manufacturer (55) and the motor type (51) again, which gives
    // "51=3,55=3,51=3" since the mark. It also unlocks the tabs and flags Save.
    ui->pushButton_UserTab_Apply->click();
    QVERIFY(!window->TabsLocked());
    QCOMPARE(tabTitles(*window), kOpenTitles);
    QCOMPARE(ui->pushButton_UserTab_Save->styleSheet(), kYellow);
    QTRY_COMPARE_WITH_TIMEOUT(writesSince(unit.controller, mark), QString("51=3,55=3,51=3"), 20000);
    QCOMPARE(int(unit.controller.params().bytes[PB_MOTOR_MANUF]), int(MOTOR_FAULHABER_1741));
    QCOMPARE(int(unit.controller.params().bytes[PB_MOTOR_TYPE]), int(MOTOR_FAULHABER_1741));
    QTRY_VERIFY_WITH_TIMEOUT(windowHoldsUnitParams(*window, unit.controller), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(manufacturers->currentText(), QString("Faulhaber 1741"), 20000);
}

void TestParameterPages::kitChoiceOnApply()
{
    SimulatedUnit unit;
    // Every motor field is set to the 1727 code with a 256-line encoder, which the kit list shows
    // as row 4 alone.
    unit.controller.setParams(unitImage(MOTOR_FAULHABER_1727, MOTOR_FAULHABER_1727, ENCODER_256, MOTOR_FAULHABER_1727));
    auto window = openWindowOn(unit);
    QVERIFY(window);
    window->show();
    Ui::MainWindow* ui = window->form();
    QListWidget* kits = ui->listWidget_UserTab_ProductKit;
    QTRY_COMPARE_WITH_TIMEOUT(selectedRows(kits), QList<int>{4}, 20000);

    // "Custom" clears motor and encoder: Apply writes neither and asks for a choice.
    size_t mark = unit.controller.paramWrites().size();
    // The "Custom" row clears both the manufacturer choice and the encoder choice.
    clickRow(kits, 0);
    QCOMPARE(ui->comboBox_UserTab_MotorManufacturer->currentIndex(), -1);
    QCOMPARE(ui->listWidget_UserTab_EncoderType->currentRow(), -1);
    ui->checkBoxBuzzer->click();  // another change still goes out
    ui->pushButton_UserTab_Apply->click();
    // With no motor or encoder chosen, Apply stays yellow and the edit stays pending. The kit
    // label asks for a choice, and a tooltip reports what was not written.
    QCOMPARE(ui->pushButton_UserTab_Apply->styleSheet(), kYellow);
    QVERIFY(window->EditPending());
    QVERIFY(ui->label_ProtectedTab_SelectedProductKit->text().contains("choose"));
    QVERIFY(QToolTip::text().contains("not written"));
    // Only the buzzer write goes out; the manufacturer and encoder bytes keep their 1727 and 256
    // values.
    QTRY_COMPARE_WITH_TIMEOUT(writesSince(unit.controller, mark), QString("81=0"), 20000);
    QVERIFY(drainRequests(*window, unit));
    QCOMPARE(writesSince(unit.controller, mark), QString("81=0"));
    QCOMPARE(int(unit.controller.params().bytes[PB_MOTOR_MANUF]), int(MOTOR_FAULHABER_1727));
    QCOMPARE(int(unit.controller.params().bytes[PB_ENCODER]), int(ENCODER_256));
    // The refreshes leave the open choice on the page.
    QCOMPARE(ui->comboBox_UserTab_MotorManufacturer->currentIndex(), -1);

    // Kit row 8 ("Preston DM-2") picks Faulhaber 2342 with 512 lines.
    mark = unit.controller.paramWrites().size();
    // Row 8 sets the manufacturer list to index 2 and the encoder list to row 2. The label then
    // names every kit matching that pair.
    clickRow(kits, 8);
    QCOMPARE(ui->comboBox_UserTab_MotorManufacturer->currentIndex(), 2);
    QCOMPARE(ui->listWidget_UserTab_EncoderType->currentRow(), 2);
    QCOMPARE(ui->label_ProtectedTab_SelectedProductKit->text(), QString("LM44-F512 | Preston DM-2 | Preston DM-1X"));
    ui->pushButton_UserTab_Apply->click();
    QCOMPARE(ui->pushButton_UserTab_Apply->styleSheet(), QString());
    QVERIFY(!window->EditPending());
    // Apply writes the manufacturer (55), then the motor type (51), then the encoder (53). It
    // clears the Apply flag and ends the edit.
    QTRY_COMPARE_WITH_TIMEOUT(writesSince(unit.controller, mark), QString("55=0,51=0,53=0"), 20000);
    const param_t& stored = unit.controller.params();
    QCOMPARE(int(stored.bytes[PB_MOTOR_MANUF]), int(MOTOR_FAULHABER_2342));
    QCOMPARE(int(stored.bytes[PB_MOTOR_TYPE]), int(MOTOR_FAULHABER_2342));
    QCOMPARE(int(stored.bytes[PB_ENCODER]), int(ENCODER_512));
    QTRY_VERIFY_WITH_TIMEOUT(windowHoldsUnitParams(*window, unit.controller), 20000);
    // Once the new image is back, the list selects all three kits matching the stored motor and
    // encoder.
    QTRY_COMPARE_WITH_TIMEOUT(selectedRows(kits), (QList<int>{2, 8, 9}), 20000);
}

void TestParameterPages::analogUnitKeepsMotorType()
{
    SimUnit external;
    external.externalControl = true;  // keeps the pages editable with an analog motor running
    SimulatedUnit unit(SimFaults(), external);
    unit.controller.setParams(unitImage(MOTOR_ANALOG, MOTOR_ANALOG, ENCODER_256, MOTOR_ANALOG));
    auto window = openWindowOn(unit);
    QVERIFY(window);
    Ui::MainWindow* ui = window->form();
    // The check waits for Apply to be enabled, which in this setup depends on the external control
    // set above.
    QTRY_VERIFY_WITH_TIMEOUT(ui->pushButton_UserTab_Apply->isEnabled(), 20000);
    QCOMPARE(ui->comboBox_UserTab_MotorManufacturer->currentText(), QString("Analog"));

    const size_t mark = unit.controller.paramWrites().size();
    ui->checkBoxBuzzer->click();
    ui->pushButton_UserTab_Apply->click();
    // Only the buzzer goes out, so the analog manufacturer and motor type bytes stay as they were.
    QTRY_COMPARE_WITH_TIMEOUT(writesSince(unit.controller, mark), QString("81=0"), 20000);
    QVERIFY(drainRequests(*window, unit));
    QCOMPARE(writesSince(unit.controller, mark), QString("81=0"));
    QCOMPARE(int(unit.controller.params().bytes[PB_MOTOR_MANUF]), int(MOTOR_ANALOG));
    QCOMPARE(int(unit.controller.params().bytes[PB_MOTOR_TYPE]), int(MOTOR_ANALOG));
}

void TestParameterPages::lensChoiceAppliedFromProtectedPage()
{
    SimulatedUnit unit;  // hardware revision 10: the external-lens choice exists
    auto window = openWindowOn(unit);
    QVERIFY(window);
    window->show();
    Ui::MainWindow* ui = window->form();
    QComboBox* lens = ui->comboBox_UserTab_External_Lens;
    // The check waits until the lens list is shown and holds the unit's value, "Fujinon".
    QTRY_VERIFY_WITH_TIMEOUT(lens->isVisible(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(lens->currentText(), QString("Fujinon"), 20000);

    // Choosing a lens only marks the edit pending; it is sent by a later Apply.
    chooseWithKeys(lens, "Canon");
    QVERIFY(window->EditPending());
    openProtectedPage(*window);
    // Shown on its own page, though not visible while another page is.
    QVERIFY(!lens->isVisible());
    QVERIFY(!lens->isHidden());

    const size_t mark = unit.controller.paramWrites().size();
    // The protected page's Apply also sends the lens choice made on the user page, as "84=1".
    ui->pushButton_ProtectedTab_Apply->click();
    QTRY_COMPARE_WITH_TIMEOUT(writesSince(unit.controller, mark), QString("84=1"), 20000);
    QCOMPARE(int(unit.controller.params().bytes[PB_EXT_LENS]), 1);
    QTRY_VERIFY_WITH_TIMEOUT(windowHoldsUnitParams(*window, unit.controller), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(lens->currentText(), QString("Canon"), 20000);
}

void TestParameterPages::cancelUndoesEveryEdit_data()
{
    QTest::addColumn<QString>("edit");
    // One row for each edit that Cancel must undo: the three axis boxes, the buzzer and the lens.
    for (const char* edit : {"focus", "iris", "zoom", "buzzer", "lens"})
        QTest::newRow(edit) << QString(edit);
}

// Cancel shows the unit's values at once, so an Apply right after it sends
// only what was changed after the Cancel.
void TestParameterPages::cancelUndoesEveryEdit()
{
    QFETCH(QString, edit);
    SimUnit external;
    external.externalControl = true;  // the axis check boxes are enabled
    SimulatedUnit unit(SimFaults(), external);
    auto window = openWindowOn(unit);
    QVERIFY(window);
    window->show();
    Ui::MainWindow* ui = window->form();
    QComboBox* lens = ui->comboBox_UserTab_External_Lens;
    // The check waits until the axis boxes are enabled, which needs the external control set
    // above. Otherwise the clicks below would do nothing.
    QTRY_VERIFY_WITH_TIMEOUT(ui->checkBoxMcFocus->isEnabled(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(lens->currentText(), QString("Fujinon"), 20000);

    // The names and boxes are aligned by index. The "lens" row uses the lens list instead, so
    // indexOf is never asked for it.
    QCheckBox* const boxes[] = {ui->checkBoxMcFocus, ui->checkBoxMcIris, ui->checkBoxMcZoom, ui->checkBoxBuzzer};
    const QStringList names = {"focus", "iris", "zoom", "buzzer"};
    if (edit == "lens")
        chooseWithKeys(lens, "Canon");
    else
        boxes[names.indexOf(edit)]->click();
    QVERIFY(window->EditPending());

    const size_t mark = unit.controller.paramWrites().size();
    ui->pushButton_UserTab_Cancel->click();
    // Right after Cancel, before any refresh, the page shows the unit's values again. The axis
    // boxes are unchecked, the focus radio button is disabled, the buzzer is on and the lens is
    // "Fujinon".
    QVERIFY(!ui->checkBoxMcFocus->isChecked());
    QVERIFY(!ui->checkBoxMcIris->isChecked());
    QVERIFY(!ui->checkBoxMcZoom->isChecked());
    QVERIFY(!ui->radioButtonMcFocus->isEnabled());
    QVERIFY(ui->checkBoxBuzzer->isChecked());
    QCOMPARE(lens->currentText(), QString("Fujinon"));

    // With the earlier edit undone, this Apply must send only the direction, "54=1".
    ui->radioButton_UserTab_Dir1->click();
    ui->pushButton_UserTab_Apply->click();
    QTRY_COMPARE_WITH_TIMEOUT(writesSince(unit.controller, mark), QString("54=1"), 20000);
    QVERIFY(drainRequests(*window, unit));
    QCOMPARE(writesSince(unit.controller, mark), QString("54=1"));
}

// A unit whose motor type has no manufacturer of its own (RS232 compatible)
// keeps it through a Cancel with no motor change.
void TestParameterPages::cancelKeepsUnitsMotorType()
{
    SimulatedUnit unit;
    // The stored motor type is the RS232 code, while the running motor and manufacturer are both
    // 2342.
    unit.controller.setParams(unitImage(MOTOR_RS232, MOTOR_FAULHABER_2342, ENCODER_256, MOTOR_FAULHABER_2342));
    auto window = openWindowOn(unit);
    QVERIFY(window);
    window->show();
    Ui::MainWindow* ui = window->form();

    const size_t mark = unit.controller.paramWrites().size();
    // Cancel asks the unit for its parameters but writes nothing. The RS232 motor type therefore
    // stays stored rather than being replaced by the manufacturer's code.
    const int reads = unit.controller.requestCount(ID_PARAM);
    ui->pushButton_UserTab_Cancel->click();
    QTRY_VERIFY_WITH_TIMEOUT(unit.controller.requestCount(ID_PARAM) > reads, 20000);
    QVERIFY(drainRequests(*window, unit));
    QCOMPARE(writesSince(unit.controller, mark), QString());
    QCOMPARE(int(unit.controller.params().bytes[PB_MOTOR_TYPE]), int(MOTOR_RS232));
}

void TestParameterPages::directionChosenOnEitherPage_data()
{
    QTest::addColumn<QString>("chosenOn");
    QTest::addColumn<QString>("appliedOn");
    // The three rows choose the direction on one page and apply it from the same page or the
    // other.
    QTest::newRow("protected page, its Apply") << "ProtectedTab" << "ProtectedTab";
    QTest::newRow("protected page, user Apply") << "ProtectedTab" << "UserTab";
    QTest::newRow("user page, protected Apply") << "UserTab" << "ProtectedTab";
}

void TestParameterPages::directionChosenOnEitherPage()
{
    QFETCH(QString, chosenOn);
    QFETCH(QString, appliedOn);
    SimulatedUnit unit;
    auto window = openWindowOn(unit);
    QVERIFY(window);
    window->show();
    Ui::MainWindow* ui = window->form();
    openProtectedPage(*window);

    // Object names are built from the row's page names, for example "radioButton_UserTab_Dir1".
    auto* chosen = window->findChild<QRadioButton*>("radioButton_" + chosenOn + "_Dir1");
    auto* apply = window->findChild<QPushButton*>("pushButton_" + appliedOn + "_Apply");
    QVERIFY(chosen && apply);
    const size_t mark = unit.controller.paramWrites().size();
    chosen->click();
    // Checking Dir1 on either page also checks it on the other page.
    QVERIFY(ui->radioButton_UserTab_Dir1->isChecked());
    QVERIFY(ui->radioButton_ProtectedTab_Dir1->isChecked());
    apply->click();
    // Whichever page's Apply is clicked, the direction goes out once as "54=1".
    QTRY_COMPARE_WITH_TIMEOUT(writesSince(unit.controller, mark), QString("54=1"), 20000);
    QCOMPARE(int(unit.controller.params().bytes[PB_DIRECTION]), 1);
    QTRY_VERIFY_WITH_TIMEOUT(windowHoldsUnitParams(*window, unit.controller), 20000);
    QVERIFY(drainRequests(*window, unit));
    // After the refreshes, both pages still show direction 1.
    QVERIFY(ui->radioButton_UserTab_Dir1->isChecked());
    QVERIFY(ui->radioButton_ProtectedTab_Dir1->isChecked());
}

// QTEST_MAIN builds the application object and runs every private slot. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestParameterPages)
#include "test_parameter_pages.moc"
