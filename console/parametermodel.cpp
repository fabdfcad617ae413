// The parameter image written into both pages, with its catalogues.
#include "app/mainwindow.h"
#include "console/catalogues.h"
#include "console/widgetupdates.h"
#include "ui_mainwindow.h"
#include "widgets/myslider.h"
#include "widgets/statusbars.h"

#include <QComboBox>
#include <QListWidget>
#include <algorithm>

namespace {

// One shared formatter gives labels and line edits identical strings, so setTextIfChanged can skip
// equal text.
QString unsignedText(uint32_t value)
{
    return QString::number(value);
}

} // namespace

void MainWindow::FillMotorManufacturers(bool digital)
{
    // Every parameter image comes through here: refill only when the list changes.
    QComboBox* combo = ui->comboBox_UserTab_MotorManufacturer;
    // Comparing full text lists avoids clearing the combo box on every report, which would reset
    // its current index and emit change signals.
    const QStringList texts = manufacturerTexts(digital ? ManufacturerList::Digital : ManufacturerList::Analog);
    QStringList shown;
    for (int i = 0; i < combo->count(); ++i)
        shown << combo->itemText(i);
    if (shown != texts) {
        combo->clear();
        combo->addItems(texts);
    }
    QWidget* const widgets[] = {ui->listWidget_UserTab_ProductKit, ui->listWidget_UserTab_EncoderType,
                                ui->comboBox_UserTab_MotorManufacturer, ui->radioButton_UserTab_Dir0,
                                ui->radioButton_UserTab_Dir1, ui->pushButton_UserTab_Apply,
                                ui->pushButton_UserTab_Save, ui->pushButton_ProtectedTab_Apply,
                                ui->pushButton_ProtectedTab_Save};
    // The analog list disables the kit, encoder, manufacturer and direction controls and both
    // pages' apply and save buttons.
    for (QWidget* w : widgets)
        w->setEnabled(digital);
}

void MainWindow::EnableParamEditing(bool on)
{
    // Both pages' editors are switched together. The protected tab's direction buttons are not in
    // this set.
    QWidget* const widgets[] = {ui->pushButton_UserTab_Apply,        ui->pushButton_UserTab_Save,
                                ui->pushButton_ProtectedTab_Apply,   ui->pushButton_ProtectedTab_Save,
                                ui->lineEdit_ProtectedTab_SleepDelay, ui->lineEdit_ProtectedTab_ShutdownDelay,
                                ui->lineEdit_ProtectedTab_InitCurrLimit, ui->lineEdit_ProtectedTab_RunSpeed,
                                ui->lineEdit_ProtectedTab_RunAccel,  ui->listWidget_UserTab_EncoderType,
                                ui->radioButton_UserTab_Dir0,        ui->radioButton_UserTab_Dir1,
                                ui->listWidget_UserTab_ProductKit,   ui->comboBox_UserTab_MotorManufacturer};
    for (QWidget* w : widgets)
        w->setEnabled(on);
}

// Brings the kit list into line with a lookup. A single kit selects its one row. A triple kit
// selects each distinct row it names, with the last named row current. Any other class ends with
// no selection and no current row.
void MainWindow::ShowSelectedKit(const ProductKit& kit)
{
    QListWidget* list = ui->listWidget_UserTab_ProductKit;
    setTextIfChanged(ui->label_ProtectedTab_SelectedProductKit, kit.text);

    // The rows the lookup selects, and the row left current; nothing to do when
    // the list already shows them (each parameter image comes through here).
    QList<int> wanted;
    int wantedCurrent = -1;
    if (kit.kitClass == KIT_SINGLE && kit.rows[0]) {
        wanted << *kit.rows[0];
        wantedCurrent = *kit.rows[0];
    } else if (kit.kitClass == KIT_TRIPLE) {
        for (const std::optional<int>& row : kit.rows) {
            if (row && !wanted.contains(*row))
                wanted << *row;
            if (row)
                wantedCurrent = *row;
        }
    }
    QList<int> selected;
    for (const QListWidgetItem* item : list->selectedItems())
        selected << list->row(item);
    // selectedItems has no fixed order, so both sides are sorted before comparing.
    std::sort(selected.begin(), selected.end());
    QList<int> wantedSorted = wanted;
    std::sort(wantedSorted.begin(), wantedSorted.end());
    // Example: rows {3, 5, 3} give wanted {3, 5} and current 3, because the last present row wins.
    // If rows 3 and 5 are already selected with 3 current, nothing is touched.
    if (selected == wantedSorted && list->currentRow() == wantedCurrent)
        return;

    list->clearSelection();
    if (kit.kitClass == KIT_SINGLE) {
        list->setCurrentRow(kit.rows[0] ? *kit.rows[0] : -1);
    } else if (kit.kitClass == KIT_TRIPLE) {
        for (const std::optional<int>& row : kit.rows) {
            if (row) {
                // NoUpdate moves the current row without replacing the selection, so each row adds
                // to those selected before it.
                list->setCurrentRow(*row, QItemSelectionModel::NoUpdate);
                list->item(*row)->setSelected(true);
            }
        }
    } else {
        list->setCurrentRow(-1, QItemSelectionModel::NoUpdate);
    }
}

// Writes device_params into both pages. Read-only labels are always updated. Protected-tab editors
// are updated only when no edit is pending or a forced refresh is counted. Direction, encoder,
// motor, external-control and kit widgets follow.
void MainWindow::UpdateParamData()
{
    const param_t& p = device_params;
    const QString runSpeed = unsignedText(uint32_t(p.runSpeed()));
    const QString runAccel = unsignedText(uint32_t(p.runAcceleration()));
    const QString current = unsignedText(p.bytes[PB_INIT_CURRENT]);
    const QString sleep = unsignedText(p.bytes[PB_SLEEP_DELAY]);
    const QString shutdown = unsignedText(p.bytes[PB_SHUTDOWN_DELAY]);

    setTextIfChanged(ui->label_UserTab_MaxRunSpeed, runSpeed);
    setTextIfChanged(ui->label_UserTab_RunAcceleration, runAccel);
    setTextIfChanged(ui->label_UserTab_InitCurrentLimit, current);
    setTextIfChanged(ui->label_UserTab_SleepDelay, sleep);
    setTextIfChanged(ui->label_UserTab_ShutdownDelay, shutdown);

    // The operator's unsent edits stay on the pages.
    if (forced_refresh_count == 0 && edit_pending)
        return;

    setTextIfChanged(ui->lineEdit_ProtectedTab_RunSpeed, runSpeed);
    setTextIfChanged(ui->lineEdit_ProtectedTab_RunAccel, runAccel);
    setTextIfChanged(ui->lineEdit_ProtectedTab_InitCurrLimit, current);
    setTextIfChanged(ui->lineEdit_ProtectedTab_SleepDelay, sleep);
    setTextIfChanged(ui->lineEdit_ProtectedTab_ShutdownDelay, shutdown);

    // Only the value 1 checks the buzzer box; every other byte leaves it unchecked.
    ui->checkBoxBuzzer->setChecked(p.bytes[PB_BUZZER] == 1);

    QRadioButton* const dir0[] = {ui->radioButton_UserTab_Dir0, ui->radioButton_ProtectedTab_Dir0};
    QRadioButton* const dir1[] = {ui->radioButton_UserTab_Dir1, ui->radioButton_ProtectedTab_Dir1};
    const uint8_t direction = p.bytes[PB_DIRECTION];
    for (int i = 0; i < 2; ++i) {
        // Exclusive groups cannot show "neither"; lift it while setting.
        dir0[i]->setAutoExclusive(false);
        dir1[i]->setAutoExclusive(false);
        // Direction 0 checks the first button of each pair and 1 the second; any other value
        // leaves both unchecked.
        dir0[i]->setChecked(direction == 0);
        dir1[i]->setChecked(direction == 1);
        dir0[i]->setAutoExclusive(true);
        dir1[i]->setAutoExclusive(true);
    }

    const int encoder = p.bytes[PB_ENCODER];
    // Codes up to ENCODER_1024 map to a list row and are named on both pages. A larger code is
    // used directly as the row number and leaves the encoder labels unchanged.
    if (encoder <= ENCODER_1024) {
        ui->listWidget_UserTab_EncoderType->setCurrentRow(encoderRowOfCode(encoder));
        setTextIfChanged(ui->label_UserTab_RunningEncoderType, encoderText(encoder));
        setTextIfChanged(ui->label_ProtectedTab_EncoderType, encoderText(encoder));
    } else {
        ui->listWidget_UserTab_EncoderType->setCurrentRow(encoder);
    }

    // While refreshes are counted, each image uses up one count instead of refreshing the
    // manufacturer list. Only at zero does the stored motor reselect its row.
    if (forced_refresh_count > 0) {
        --forced_refresh_count;
    } else {
        const int stored = p.bytes[PB_MOTOR_MANUF];
        // Values outside this range leave the combo box untouched. Inside it, only MOTOR_ANALOG
        // picks the analog list.
        if (stored >= MOTOR_FAULHABER_2342 && stored <= MOTOR_MAXON_DCX22S) {
            FillMotorManufacturers(stored != MOTOR_ANALOG);
            ui->comboBox_UserTab_MotorManufacturer->setCurrentIndex(manufacturerRowOfMotor(stored));
        }
    }

    // Without a motor, both labels read "not connected" and the four apply and save buttons are
    // enabled, whatever earlier calls did.
    if (!motor_connected) {
        setTextIfChanged(ui->label_UserTab_RunningMotorType, tr("not connected"));
        setTextIfChanged(ui->label_ProtectedTab_MotorManufacturer, tr("not connected"));
        QWidget* const buttons[] = {ui->pushButton_UserTab_Apply, ui->pushButton_UserTab_Save,
                                    ui->pushButton_ProtectedTab_Apply, ui->pushButton_ProtectedTab_Save};
        for (QWidget* b : buttons)
            b->setEnabled(true);
    } else {
        const int running = p.bytes[PB_RUNNING_MOTOR];
        // The four listed motors rescale the speed bar to 5% above the run speed and enable
        // editing; for example, 4000 rpm gives a scale of 0 to 4200. MOTOR_ANALOG disables
        // editing, and other codes change nothing here.
        if (running == MOTOR_FAULHABER_2342 || running == MOTOR_FAULHABER_1727 || running == MOTOR_FAULHABER_1741 ||
            running == MOTOR_MAXON_DCX22S) {
            setTextIfChanged(ui->label_UserTab_RunningMotorType, motorText(running));
            setTextIfChanged(ui->label_ProtectedTab_MotorManufacturer, motorText(running));
            if (MySlider* speed = bars->speedBar())
                speed->setScale(0.0, 1.05 * double(p.runSpeed()));
            EnableParamEditing(true);
        } else if (running == MOTOR_ANALOG) {
            setTextIfChanged(ui->label_UserTab_RunningMotorType, motorText(MOTOR_ANALOG));
            setTextIfChanged(ui->label_ProtectedTab_MotorManufacturer, motorText(MOTOR_ANALOG));
            EnableParamEditing(false);
        }
    }

    // External control shows the motor-control group and RS-232 id and sets editing from
    // motor_connected. The user tab's apply and save buttons are then enabled regardless.
    if (statusRecord.externalControl()) {
        ui->groupBoxMotorControl->show();
        ui->labelRS232Id->show();
        ui->textEditRS232Id->show();
        ui->groupBoxExternal->setEnabled(true);
        const QString id = statusRecord.rs232IdText();
        if (ui->textEditRS232Id->toPlainText() != id)
            ui->textEditRS232Id->setPlainText(id);
        bars->SetPositionRowsVisible(true);
        EnableParamEditing(motor_connected);
        ui->pushButton_UserTab_Apply->setEnabled(true);
        ui->pushButton_UserTab_Save->setEnabled(true);
    } else {
        ui->groupBoxMotorControl->hide();
        ui->labelRS232Id->hide();
        ui->textEditRS232Id->hide();
        bars->SetPositionRowsVisible(false);
        ui->groupBoxExternal->setEnabled(false);
    }

    // While mc_edited is set, images leave the axis boxes alone. Bit 4 is zoom, 2 is iris and 1 is
    // focus, so 5 checks zoom and focus.
    if (!mc_edited) {
        const uint8_t axes = p.bytes[PB_EXT_AXES];
        ui->checkBoxMcZoom->setChecked(axes & 4);
        ui->checkBoxMcIris->setChecked(axes & 2);
        ui->checkBoxMcFocus->setChecked(axes & 1);
    }

    const ProductKit kit = LookupProductKit(p.bytes[PB_MOTOR_TYPE], encoder);
    ShowSelectedKit(kit);
    // Analog and RS-232 kits lock the kit list after ShowSelectedKit has set its rows.
    if (kit.kitClass == KIT_ANALOG || kit.kitClass == KIT_RS232)
        ui->listWidget_UserTab_ProductKit->setEnabled(false);

    ShowActiveMotor();
}

// Styles the active-motor frames on both tabs from the running motor and encoder. Without a motor,
// it restores the kit-text style and clears the kit and running-type labels.
void MainWindow::ShowActiveMotor()
{
    QWidget* const frames[] = {ui->frame_UserTabe_ActiveMotor, ui->frame_ProtectedTab_ActiveMotor};
    QLabel* const kitLabels[] = {ui->label_UserActiveProductKits, ui->label_ProtectedActiveProductKits};
    if (!motor_connected) {
        for (QWidget* f : frames)
            setStyleIfChanged(f, QString::fromLatin1(STYLE_KIT_TEXT));
        for (QLabel* l : kitLabels)
            setTextIfChanged(l, QString());
        setTextIfChanged(ui->label_UserTab_RunningMotorType, QString());
        setTextIfChanged(ui->label_UserTab_RunningEncoderType, QString());
        return;
    }
    const ActiveMotorPanel panel =
        activeMotorPanel(device_params.bytes[PB_RUNNING_MOTOR], device_params.bytes[PB_ENCODER]);
    // Unchanged leaves everything as it is. Blank clears only the frame style and keeps the kit
    // labels' text.
    switch (panel.kind) {
    case ActiveMotorPanel::Unchanged:
        break;
    case ActiveMotorPanel::KitText:
    case ActiveMotorPanel::Picture:
        for (QWidget* f : frames)
            setStyleIfChanged(f, panel.frameStyle);
        for (QLabel* l : kitLabels)
            setTextIfChanged(l, panel.labelText);
        break;
    case ActiveMotorPanel::Blank:
        for (QWidget* f : frames)
            setStyleIfChanged(f, QString());
        break;
    }
}
