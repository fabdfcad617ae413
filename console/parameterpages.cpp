// The user and protected parameter pages: edits, apply, save and cancel.
#include "app/mainwindow.h"
#include "console/catalogues.h"
#include "console/entryrules.h"
#include "protocol/vcommanagerthread.h"
#include "ui_mainwindow.h"

#include <QCheckBox>
#include <QListWidget>
#include <QRadioButton>
#include <QToolTip>
#include <QtDebug>

namespace {

// Stylesheet that marks a button with work still to do: Apply after an edit, Save after an Apply
// has sent values. An empty stylesheet removes the mark.
const QString kYellow = QStringLiteral("background-color: rgb(255, 255, 0);");

// Tells which manufacturer list the combo box holds. A box with exactly one item, whose text is
// the analog motor's text, is the analog list; anything else, an empty box included, counts as the
// digital list. Manufacturer rows passed to the catalogue lookups are read against the list this
// returns.
ManufacturerList listShown(const QComboBox* combo)
{
    return combo->count() == 1 && combo->itemText(0) == motorText(MOTOR_ANALOG) ? ManufacturerList::Analog
                                                                                : ManufacturerList::Digital;
}

} // namespace

// Connects every edit widget of both pages to its handler. Qt's connect adds one connection per
// call, so running this a second time would make each handler fire twice per signal.
void MainWindow::ConnectPageWidgets()
{
    connect(ui->pushButton_UserTab_Apply, &QPushButton::clicked, this, &MainWindow::procUserApply);
    connect(ui->pushButton_ProtectedTab_Apply, &QPushButton::clicked, this, &MainWindow::procProtectedApply);
    connect(ui->pushButton_UserTab_Save, &QPushButton::clicked, this, &MainWindow::procSave);
    connect(ui->pushButton_ProtectedTab_Save, &QPushButton::clicked, this, &MainWindow::procSave);
    connect(ui->pushButton_UserTab_Cancel, &QPushButton::clicked, this, &MainWindow::procCancel);
    connect(ui->pushButton_ProtectedTab_Cancel, &QPushButton::clicked, this, &MainWindow::procCancel);
    // Both a click and an activation (keyboard or the platform's double-click) choose a kit.
    connect(ui->listWidget_UserTab_ProductKit, &QListWidget::clicked, this, &MainWindow::procEditProductKit);
    connect(ui->listWidget_UserTab_ProductKit, &QListWidget::activated, this, &MainWindow::procEditProductKit);
    connect(ui->listWidget_UserTab_EncoderType, &QListWidget::clicked, this, &MainWindow::procEditEncoderType);
    connect(ui->listWidget_UserTab_EncoderType, &QListWidget::activated, this, &MainWindow::procEditEncoderType);
    // QOverload selects the int overload of activated. activated fires only on a user's choice,
    // not on setCurrentIndex from code, so refilling the box from the unit does not mark an edit.
    connect(ui->comboBox_UserTab_MotorManufacturer, QOverload<int>::of(&QComboBox::activated), this,
            &MainWindow::procEditMotorManufacturer);
    connect(ui->comboBox_UserTab_External_Lens, QOverload<int>::of(&QComboBox::activated), this,
            &MainWindow::procEditExternalLens);
    QLineEdit* const edits[] = {ui->lineEdit_ProtectedTab_InitCurrLimit, ui->lineEdit_ProtectedTab_RunSpeed,
                                ui->lineEdit_ProtectedTab_RunAccel, ui->lineEdit_ProtectedTab_SleepDelay,
                                ui->lineEdit_ProtectedTab_ShutdownDelay};
    // textEdited, unlike textChanged, fires only for typing, so setText from a refresh or a
    // refused entry does not mark the page edited.
    for (QLineEdit* edit : edits)
        connect(edit, &QLineEdit::textEdited, this, &MainWindow::procEditProtected);
    QRadioButton* const directions[] = {ui->radioButton_UserTab_Dir0, ui->radioButton_UserTab_Dir1,
                                        ui->radioButton_ProtectedTab_Dir0, ui->radioButton_ProtectedTab_Dir1};
    // All four direction buttons share one handler, which finds the clicked button through
    // sender().
    for (QRadioButton* button : directions)
        connect(button, &QRadioButton::clicked, this, &MainWindow::procDirectionChanged);
    connect(ui->checkBoxMcFocus, &QCheckBox::clicked, this, &MainWindow::procMcFocusClicked);
    connect(ui->checkBoxMcIris, &QCheckBox::clicked, this, &MainWindow::procMcIrisClicked);
    connect(ui->checkBoxMcZoom, &QCheckBox::clicked, this, &MainWindow::procMcZoomClicked);
    connect(ui->checkBoxBuzzer, &QCheckBox::clicked, this, &MainWindow::procUseBuzzer);
    connect(ui->pushButton_Start, &QPushButton::clicked, this, &MainWindow::procCalib);
    connect(ui->pushButton_Sample, &QPushButton::clicked, this, &MainWindow::procCalib);
    connect(ui->tabWidget, &QTabWidget::currentChanged, this, &MainWindow::procTabChanged);
    // The form enables Start; it waits for a controller like Sample.
    ShowCalibrationButtons();
    // A long kit name wraps inside its panel instead of widening the page's column.
    for (QLabel* label : {ui->label_UserActiveProductKits, ui->label_ProtectedActiveProductKits}) {
        QSizePolicy policy = label->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        label->setSizePolicy(policy);
    }
}

// ---- edits --------------------------------------------------------------------

void MainWindow::MarkUserEdit()
{
    // Save loses its mark until an Apply has sent the new values. Apply is marked, and
    // edit_pending records unsent edits until Apply or Cancel settles them.
    ui->pushButton_UserTab_Save->setStyleSheet(QString());
    ui->pushButton_UserTab_Apply->setStyleSheet(kYellow);
    edit_pending = true;
}

// Does the same as MarkUserEdit for the protected page's Save and Apply and leaves the user page's
// buttons as they are.
void MainWindow::MarkProtectedEdit()
{
    ui->pushButton_ProtectedTab_Save->setStyleSheet(QString());
    ui->pushButton_ProtectedTab_Apply->setStyleSheet(kYellow);
    edit_pending = true;
}

void MainWindow::procEditProtected(QString txt)
{
    // The typed text is read from the line edit at Apply, not from here.
    Q_UNUSED(txt);
    MarkProtectedEdit();
}

void MainWindow::procEditExternalLens(int index)
{
    Q_UNUSED(index);
    MarkUserEdit();
}

void MainWindow::procDirectionChanged()
{
    // Both pages show one parameter: a direction chosen on either is the one
    // Apply sends (it reads the user page's buttons).
    const QObject* clicked = sender();
    if (clicked == ui->radioButton_UserTab_Dir0 || clicked == ui->radioButton_ProtectedTab_Dir0) {
        ui->radioButton_UserTab_Dir0->setChecked(true);
        ui->radioButton_ProtectedTab_Dir0->setChecked(true);
    } else if (clicked == ui->radioButton_UserTab_Dir1 || clicked == ui->radioButton_ProtectedTab_Dir1) {
        ui->radioButton_UserTab_Dir1->setChecked(true);
        ui->radioButton_ProtectedTab_Dir1->setChecked(true);
    }
    // Both pages' buttons change because the direction belongs to both pages, and an Apply on
    // either page sends it.
    ui->pushButton_UserTab_Save->setStyleSheet(QString());
    ui->pushButton_ProtectedTab_Save->setStyleSheet(QString());
    ui->pushButton_UserTab_Apply->setStyleSheet(kYellow);
    ui->pushButton_ProtectedTab_Apply->setStyleSheet(kYellow);
    edit_pending = true;
}

void MainWindow::procEditEncoderType(QModelIndex index)
{
    // The encoder row just chosen is paired with the current manufacturer row; the kit list falls
    // back to "Custom" while either of them is unset.
    Q_UNUSED(index);
    MarkUserEdit();
    UpdateSelectedKit(ui->comboBox_UserTab_MotorManufacturer->currentIndex(),
                      ui->listWidget_UserTab_EncoderType->currentRow());
}

void MainWindow::procEditProductKit(QModelIndex index)
{
    // Kit clicks are ignored while forced_refresh_count is above zero, which holds from
    // SendMotorTypeNow until Apply or Cancel sets it back to 0.
    if (forced_refresh_count > 0)
        return;
    MarkUserEdit();
    const int row = index.row();
    // Row 0 is "Custom", the row UpdateSelectedKit selects when nothing is chosen. Row -1 in both
    // lists leaves no manufacturer and no encoder selected.
    if (row == 0) {
        ui->comboBox_UserTab_MotorManufacturer->setCurrentIndex(-1);
        ui->listWidget_UserTab_EncoderType->setCurrentRow(-1);
    } else if (const std::optional<KitRows> rows = kitRowsOfKit(row)) {
        ui->comboBox_UserTab_MotorManufacturer->setCurrentIndex(rows->manufacturerRow);
        ui->listWidget_UserTab_EncoderType->setCurrentRow(rows->encoderRow);
    }
    UpdateSelectedKit(ui->comboBox_UserTab_MotorManufacturer->currentIndex(),
                      ui->listWidget_UserTab_EncoderType->currentRow());
}

void MainWindow::procEditMotorManufacturer(int index)
{
    MarkUserEdit();
    UpdateSelectedKit(index, ui->listWidget_UserTab_EncoderType->currentRow());
    // A manufacturer choice reaches the unit at once as a motor type, before any Apply.
    SendMotorTypeNow();
}

void MainWindow::procMcFocusClicked()
{
    // An axis's radio button can be used only while its check box is ticked. mc_edited records a
    // change made by hand; a sending Apply and Cancel clear it.
    ui->radioButtonMcFocus->setEnabled(ui->checkBoxMcFocus->isChecked());
    mc_edited = true;
    MarkUserEdit();
}

void MainWindow::procMcIrisClicked()
{
    ui->radioButtonMcIris->setEnabled(ui->checkBoxMcIris->isChecked());
    mc_edited = true;
    MarkUserEdit();
}

void MainWindow::procMcZoomClicked()
{
    ui->radioButtoMcZoom->setEnabled(ui->checkBoxMcZoom->isChecked());
    mc_edited = true;
    MarkUserEdit();
}

void MainWindow::procUseBuzzer()
{
    // The buzzer counts as an axis-box edit for mc_edited too.
    mc_edited = true;
    MarkUserEdit();
}

// Bytes 14 and 16 of the edit copy from the two lists. Returns false, and
// changes neither, while no motor or no encoder is chosen ("Custom").
bool MainWindow::UpdateSelectedKit(int manufacturerRow, int encoderRow)
{
    // The motor code is looked up against whichever list the combo box shows now, so the same row
    // gives different codes in the analog and the digital list.
    const std::optional<int> motor =
        motorCodeOfManufacturerRow(listShown(ui->comboBox_UserTab_MotorManufacturer), manufacturerRow);
    const std::optional<int> encoder = encoderCodeOfRow(encoderRow);
    if (!motor || !encoder) {
        ui->listWidget_UserTab_ProductKit->clearSelection();
        ui->listWidget_UserTab_ProductKit->setCurrentRow(0);  // "Custom"
        ui->label_ProtectedTab_SelectedProductKit->setText(tr("Custom: choose a motor and an encoder"));
        return false;
    }
    // Only the edit copy gets the codes. device_params is left as it is so that Apply can compare
    // against it.
    pending_params.bytes[PB_ENCODER] = uint8_t(*encoder);
    pending_params.bytes[PB_MOTOR_MANUF] = uint8_t(*motor);
    ShowSelectedKit(LookupProductKit(*motor, *encoder));
    return true;
}

void MainWindow::SetPageTabTitles(bool locked)
{
    // Tabs 1 to 3 show "..." while locked; tab 0 keeps its title.
    ui->tabWidget->setTabText(1, locked ? QStringLiteral("...") : tr("Protected parameters"));
    ui->tabWidget->setTabText(2, locked ? QStringLiteral("...") : tr("Potentiometer"));
    ui->tabWidget->setTabText(3, locked ? QStringLiteral("...") : tr("Software download"));
}

void MainWindow::SendMotorTypeNow()
{
    // A count of 2 and tabs_locked mark a motor type sent ahead of Apply. procCancel reads
    // tabs_locked to decide whether to send the unit's own type back.
    forced_refresh_count = 2;
    tabs_locked = true;
    SetPageTabTitles(true);
    // The code motorCodeToSendNow gives for the shown list and the current row goes into the
    // motor-type byte.
    pending_params.bytes[PB_MOTOR_TYPE] = uint8_t(motorCodeToSendNow(
        listShown(ui->comboBox_UserTab_MotorManufacturer), ui->comboBox_UserTab_MotorManufacturer->currentIndex()));
    // Only identifier 51 (motor-type in the parameter table) is sent, and it goes through the
    // force-update signal rather than sig_PID_Update.
    pid_updatelist.clear();
    pid_updatelist.append(51);
    emit sig_PID_Force_Update(pid_updatelist, pending_params);
    // One write is now counted as in flight.
    param_writes_pending = 1;
}

// ---- apply, save, cancel ---------------------------------------------------------

// False while the kit is "Custom" (no motor or no encoder chosen): their
// types are then not written and the choice is still to be made.
bool MainWindow::ApplyUserValues()
{
    // The list is rebuilt on each Apply. Each parameter whose edit value differs from
    // device_params adds its identifier, so unchanged values are not sent.
    pid_updatelist.clear();
    const bool chosen = UpdateSelectedKit(ui->comboBox_UserTab_MotorManufacturer->currentIndex(),
                                          ui->listWidget_UserTab_EncoderType->currentRow());
    if (chosen) {
        // A new manufacturer also becomes the motor type, and 55 (motor-manufacturer) is sent
        // before 51 (motor-type). For example, the unit reports manufacturer 3 and 5 is chosen:
        // the motor-type byte becomes 5 and the list starts 55, 51.
        if (pending_params.bytes[PB_MOTOR_MANUF] != device_params.bytes[PB_MOTOR_MANUF]) {
            pending_params.bytes[PB_MOTOR_TYPE] = pending_params.bytes[PB_MOTOR_MANUF];
            pid_updatelist << 55 << 51;
        }
        // A changed encoder code sends 53.
        if (device_params.bytes[PB_ENCODER] != pending_params.bytes[PB_ENCODER])
            pid_updatelist << 53;
    } else {
        // A pop-up note at the kit list: the window has no room for a status bar.
        QListWidget* kits = ui->listWidget_UserTab_ProductKit;
        QToolTip::showText(kits->mapToGlobal(kits->rect().center()),
                           tr("No motor or encoder chosen: their types were not written."), kits);
    }

    // Dir0 gives 0 and anything else gives 1. Only the user page's buttons are read;
    // procDirectionChanged keeps them matching the protected page's buttons.
    pending_params.bytes[PB_DIRECTION] = ui->radioButton_UserTab_Dir0->isChecked() ? 0 : 1;
    if (pending_params.bytes[PB_DIRECTION] != device_params.bytes[PB_DIRECTION])
        pid_updatelist << 54;

    pending_params.bytes[PB_BUZZER] = ui->checkBoxBuzzer->isChecked() ? 1 : 0;
    if (pending_params.bytes[PB_BUZZER] != device_params.bytes[PB_BUZZER])
        pid_updatelist << 81;

    // The axes are packed as bits: zoom 4, iris 2, focus 1. Focus and zoom ticked give 5; against
    // a reported 1 that adds 79.
    pending_params.bytes[PB_EXT_AXES] = uint8_t((ui->checkBoxMcZoom->isChecked() ? 4 : 0) +
                                                (ui->checkBoxMcIris->isChecked() ? 2 : 0) +
                                                (ui->checkBoxMcFocus->isChecked() ? 1 : 0));
    if (pending_params.bytes[PB_EXT_AXES] != device_params.bytes[PB_EXT_AXES])
        pid_updatelist << 79;

    // "Shown" means not hidden: the lens box is not visible while another tab is.
    if (!ui->comboBox_UserTab_External_Lens->isHidden()) {
        const int lens = ui->comboBox_UserTab_External_Lens->currentIndex();
        // Index -1, no lens selected, is skipped. Unlike the other bytes, this one is written to
        // the edit copy only when it differs.
        if (lens >= 0 && lens != device_params.bytes[PB_EXT_LENS]) {
            pending_params.bytes[PB_EXT_LENS] = uint8_t(lens);
            pid_updatelist << 84;
        }
    }

    // With nothing changed, no signal goes out and the Save marks stay as they were. The kit
    // result is still returned, so a Custom kit keeps Apply marked.
    if (pid_updatelist.isEmpty())
        return chosen;
    emit sig_PID_Update(pid_updatelist, pending_params);
    // Save is marked on both pages because the sent values are not yet saved.
    ui->pushButton_UserTab_Save->setStyleSheet(kYellow);
    ui->pushButton_ProtectedTab_Save->setStyleSheet(kYellow);
    mc_edited = false;
    // Set to the number of identifiers sent; for example, a changed direction, buzzer and axes
    // give 3.
    param_writes_pending = pid_updatelist.size();
    return chosen;
}

// False when an entry was refused: nothing of this page is sent then.
bool MainWindow::ApplyProtectedValues()
{
    pid_updatelist.clear();
    bool error = false;

    // A parser that refuses an entry returns nullopt. The field then shows the unit's current
    // value again and the error is recorded, but the remaining fields are still checked, so one
    // Apply resets every bad field. Accepted bytes go into pending_params even when another field
    // fails; only the send is held back.
    auto applyByte = [&](QLineEdit* edit, std::optional<uint8_t> value, int byte, int id) {
        if (!value) {
            edit->setText(QString::number(device_params.bytes[byte]));
            error = true;
            return;
        }
        pending_params.bytes[byte] = *value;
        if (*value != device_params.bytes[byte])
            pid_updatelist << id;
    };
    // Identifiers 46, 47 and 48 (sleep delay, shutdown delay, init current limit) are single
    // bytes.
    applyByte(ui->lineEdit_ProtectedTab_SleepDelay, parseSleepDelay(ui->lineEdit_ProtectedTab_SleepDelay->text()),
              PB_SLEEP_DELAY, 46);
    applyByte(ui->lineEdit_ProtectedTab_ShutdownDelay,
              parseShutdownDelay(ui->lineEdit_ProtectedTab_ShutdownDelay->text()), PB_SHUTDOWN_DELAY, 47);
    applyByte(ui->lineEdit_ProtectedTab_InitCurrLimit,
              parseInitCurrentLimit(ui->lineEdit_ProtectedTab_InitCurrLimit->text()), PB_INIT_CURRENT, 48);

    // Run speed and acceleration are 32-bit values, set through param_t's accessors rather than a
    // single byte.
    if (const std::optional<int32_t> speed = parseRunSpeed(ui->lineEdit_ProtectedTab_RunSpeed->text())) {
        pending_params.setRunSpeed(*speed);
        if (*speed != device_params.runSpeed())
            pid_updatelist << 49;
    } else {
        // A refused entry is replaced by the stored value shown unsigned, the way parameterValue
        // reads 32-bit values.
        ui->lineEdit_ProtectedTab_RunSpeed->setText(QString::number(uint32_t(device_params.runSpeed())));
        error = true;
    }
    if (const std::optional<int32_t> accel = parseRunAcceleration(ui->lineEdit_ProtectedTab_RunAccel->text())) {
        pending_params.setRunAcceleration(*accel);
        if (*accel != device_params.runAcceleration())
            pid_updatelist << 50;
    } else {
        ui->lineEdit_ProtectedTab_RunAccel->setText(QString::number(uint32_t(device_params.runAcceleration())));
        error = true;
    }

    // On any refusal nothing from this page is sent. Both Save marks are cleared and the protected
    // Apply stays marked.
    if (error) {
        ui->pushButton_UserTab_Save->setStyleSheet(QString());
        ui->pushButton_ProtectedTab_Save->setStyleSheet(QString());
        ui->pushButton_ProtectedTab_Apply->setStyleSheet(kYellow);
        return false;
    }
    if (pid_updatelist.isEmpty())
        return true;
    emit sig_PID_Update(pid_updatelist, pending_params);
    ui->pushButton_UserTab_Save->setStyleSheet(kYellow);
    ui->pushButton_ProtectedTab_Save->setStyleSheet(kYellow);
    param_writes_pending = pid_updatelist.size();
    return true;
}

void MainWindow::procUserApply()
{
    // An open kit choice keeps the page edited, so refreshes leave it on the page.
    const bool kitChosen = ApplyUserValues();
    // Apply stays marked, and edit_pending stays true, only while the kit is Custom.
    ui->pushButton_UserTab_Apply->setStyleSheet(kitChosen ? QString() : kYellow);
    edit_pending = !kitChosen;
    // Apply ends the state of a motor type sent early: the count and the tab lock are reset, so a
    // later Cancel no longer sends the unit's own type back.
    forced_refresh_count = 0;
    tabs_locked = false;
    SetPageTabTitles(false);
}

void MainWindow::procProtectedApply()
{
    // Cleared first; ApplyProtectedValues marks it again if it refuses an entry.
    ui->pushButton_ProtectedTab_Apply->setStyleSheet(QString());
    const bool accepted = ApplyProtectedValues();
    // The user page is applied right after, so one click on the protected page sends both pages,
    // each with its own sig_PID_Update. This call resets edit_pending, which the check below then
    // restores after a refusal.
    procUserApply();
    // A refused entry keeps the page edited, so the next image does not
    // overwrite the operator's other entries.
    if (!accepted)
        edit_pending = true;
}

void MainWindow::procSave()
{
    // Both Save marks clear; the save is asked for whatever the edit state is.
    ui->pushButton_UserTab_Save->setStyleSheet(QString());
    ui->pushButton_ProtectedTab_Save->setStyleSheet(QString());
    emit sig_PID_Save();
}

void MainWindow::procCancel()
{
    // Only a motor type sent at once is undone on the unit: without one the
    // unit still holds its own type, which byte 16 need not name (an RS232
    // motor type has no manufacturer of its own).
    const bool motorTypeSent = tabs_locked;
    // tabs_locked has already been read into motorTypeSent before it is reset here.
    forced_refresh_count = 0;
    tabs_locked = false;
    SetPageTabTitles(false);
    pid_updatelist.clear();
    if (motorTypeSent) {
        // The unit's reported manufacturer code is sent as the motor type, which is the same
        // mapping ApplyUserValues uses.
        pending_params.bytes[PB_MOTOR_TYPE] = device_params.bytes[PB_MOTOR_MANUF];
        pid_updatelist.append(51);
        emit sig_PID_Force_Update(pid_updatelist, pending_params);
        param_writes_pending = pid_updatelist.size();
    }
    // A parameter read is asked for in every case, so that the pages refill from the unit.
    emit sigSendMessage(makeParamRead());
    QPushButton* const buttons[] = {ui->pushButton_UserTab_Apply, ui->pushButton_ProtectedTab_Apply,
                                    ui->pushButton_UserTab_Save, ui->pushButton_ProtectedTab_Save};
    for (QPushButton* b : buttons)
        b->setStyleSheet(QString());
    edit_pending = false;
    RestoreEditWidgets();
}

// Cancel shows the unit's values again at once: the refresh it asks for
// leaves the axis check boxes alone, and an Apply before it arrives would
// otherwise send the cancelled state.
void MainWindow::RestoreEditWidgets()
{
    // mc_edited clears even when nothing has been reported yet.
    mc_edited = false;
    // While firstParamReport is true there are no unit values to restore.
    if (firstParamReport)
        return;  // nothing reported yet
    QCheckBox* const axes[] = {ui->checkBoxMcFocus, ui->checkBoxMcIris, ui->checkBoxMcZoom};
    QRadioButton* const axisChoices[] = {ui->radioButtonMcFocus, ui->radioButtonMcIris, ui->radioButtoMcZoom};
    // The ticks from before the reset are kept so that only the axes that actually change have
    // their radio button enabled or disabled.
    bool before[3];
    for (int i = 0; i < 3; ++i)
        before[i] = axes[i]->isChecked();
    // UpdateParamData refills the widgets from the unit's last report, and ShowExternalLensChoice
    // refills the lens box.
    UpdateParamData();
    ShowExternalLensChoice();
    // An axis whose tick is undone follows the rule of a click.
    for (int i = 0; i < 3; ++i) {
        if (axes[i]->isChecked() != before[i])
            axisChoices[i]->setEnabled(axes[i]->isChecked());
    }
}
