// The live status panel, refreshed from every status record.
#include "app/mainwindow.h"
#include "console/widgetupdates.h"
#include "link/vcom.h"
#include "ui_mainwindow.h"
#include "widgets/myslider.h"
#include "widgets/statusbars.h"
#include "widgets/steadylabels.h"

#include <QComboBox>
#include <QLabel>
#include <QtDebug>
#include <qwt_knob.h>

namespace {

// Writes only when the value differs, so a repeated record changes nothing. It also accepts a null
// bar, so callers can pass the bars accessors straight in.
void setBarValue(MySlider* bar, double value)
{
    if (bar && bar->value() != value)
        bar->setValue(value);
}

const QString kPotStyle = QStringLiteral("font: bold 28px \"Arial\";");
const QString kBtStyle = QStringLiteral("background-color: rgb(16, 108, 255);");

// The heartbeat square blinks by its place among its siblings: under the link
// square it is covered, above it it shows. Hiding and showing it instead
// would have Qt ask the windowing system where the pointer is at every record.
void setHeartbeatShown(QWidget* mark, QWidget* linkSquare, bool shown)
{
    if (shown) {
        // Once the mark is shown this call changes nothing, so after the first record only the
        // stacking order alternates.
        setVisibleIfChanged(mark, true);
        mark->raise();
    } else if (!mark->isHidden()) {
        mark->stackUnder(linkSquare);
    }
}

} // namespace

void MainWindow::UpdateStatusData()
{
    const StatusRecord& st = statusRecord;

    statusLabels->setText(ui->label_Current, st.currentText());
    statusLabels->setText(ui->label_Speed, st.speedText());

    setBarValue(bars->servoBar(), st.servoBarValue());
    if (MySlider* speed = bars->speedBar()) {
        setBarValue(speed, st.speedBarValue());
        speed->setValid(true);
    }

    ui->radioButtonMcFocus->setChecked(st.focusAxisSelected());
    ui->radioButtonMcIris->setChecked(st.irisAxisSelected());
    ui->radioButtoMcZoom->setChecked(st.zoomAxisSelected());

    setBarValue(bars->focusBar(), st.focusPercent());
    setBarValue(bars->irisBar(), st.irisPercent());
    setBarValue(bars->zoomBar(), st.zoomPercent());

    statusLabels->setText(ui->label_Battery_Tx, st.batteryTxText());
    statusLabels->setText(ui->label_Battery_Rx, st.batteryRxText());
    setTextIfChanged(ui->labelBTQuality, st.btQualityText());

    statusLabels->setText(ui->label_Pot, st.potText());
    setStyleIfChanged(ui->label_Pot, kPotStyle);

    // calibration keeps state across records. onStatus feeds it the pot reading and returns the
    // knob bounds, value, state text and optional indicator styles to show.
    const KnobCalibration::Display calib = calibration.onStatus(st.pot());
    QwtKnob* knob = ui->Pot_Knob;
    // The scale is rebuilt only when a bound changes, and the step size is set again after
    // setScale.
    if (knob->lowerBound() != calib.knobLower || knob->upperBound() != calib.knobUpper) {
        knob->setScale(calib.knobLower, calib.knobUpper);
        knob->setScaleStepSize(500);
    }
    if (knob->value() != calib.knobValue)
        knob->setValue(calib.knobValue);

    setTextIfChanged(ui->label_Source, st.sourceText());
    // The label shows the count before this record's increment.
    setTextIfChanged(ui->label_Counter, QString::asprintf("%i", updateCounter));
    ++updateCounter;

    setTextIfChanged(ui->label_CalibState, calib.stateText);
    // Indicator styles come only when calibration supplies one; otherwise the label keeps its last
    // style.
    if (calib.minIndicator)
        setStyleIfChanged(ui->label_PotMinIndicator, *calib.minIndicator);
    if (calib.maxIndicator)
        setStyleIfChanged(ui->label_PotMaxIndicator, *calib.maxIndicator);

    qDebug().noquote() << "Source: " + QString::number(st.source());
    qDebug().noquote() << "HW_REVISION: " + QString::number(st.hardwareRevision());

    // Skipped while edit_pending is set, so the combo's current choice is not reset from
    // device_params.
    if (!edit_pending)
        ShowExternalLensChoice();

    ui->groupBox_UserActiveMotor->setEnabled(true);
    ui->frame_UserTabe_ActiveMotor->setEnabled(true);
    ui->groupBox_ProtectedActiveMotor->setEnabled(true);
    ui->frame_ProtectedTab_ActiveMotor->setEnabled(true);
    // The blue BT square is shown only for a master record.
    if (st.isMaster()) {
        setStyleIfChanged(ui->graphicsViewBT, kBtStyle);
        setVisibleIfChanged(ui->graphicsViewBT, true);
    } else {
        setVisibleIfChanged(ui->graphicsViewBT, false);
    }
    motor_connected = st.motorPresent();
    // A slave without a motor blanks the Rx battery, current and speed labels. These were filled
    // from this record above, so the blanking has to come after.
    if (!st.isMaster() && !motor_connected) {
        statusLabels->setText(ui->label_Battery_Rx, QString());
        statusLabels->setText(ui->label_Current, QString());
        statusLabels->setText(ui->label_Speed, QString());
    }
    QWidget* const motorLabels[] = {ui->label_MotorManufacturer,  ui->label_Encoder,
                                    ui->label_UserTab_RunningMotorType, ui->label_UserTab_RunningEncoderType,
                                    ui->label_ProtMotorManufacturer, ui->label_ProtEncoder,
                                    ui->label_ProtectedTab_MotorManufacturer, ui->label_ProtectedTab_EncoderType};
    for (QWidget* label : motorLabels)
        label->setEnabled(motor_connected);

    // heartbeat flips on every record, so the mark alternates between shown and covered, blinking
    // at half the record rate.
    setHeartbeatShown(ui->graphicsViewConnection_overlayed, ui->graphicsViewConnection, heartbeat);
    heartbeat = !heartbeat;
}

void MainWindow::updateDebugTab(int count)
{
    Q_UNUSED(count);
    // The frame is copied into debugFrame only when a port object exists.
    if (pVirtualPort)
        pVirtualPort->GetFrame(debugFrame);
}

void MainWindow::ShowExternalLensChoice()
{
    if (statusRecord.externalLensAvailable()) {
        setVisibleIfChanged(ui->comboBox_UserTab_External_Lens, true);
        setVisibleIfChanged(ui->label_9, true);
        const uint8_t lens = device_params.bytes[PB_EXT_LENS];
        // Byte 0 selects Fujinon and 1 selects Canon; any other value selects nothing, which is
        // index -1.
        const QString wanted = lens == 0 ? QStringLiteral("Fujinon") : lens == 1 ? QStringLiteral("Canon") : QString();
        QComboBox* combo = ui->comboBox_UserTab_External_Lens;
        // Searched only when the choice shown is not the wanted one (every record comes here).
        const bool shown = wanted.isEmpty() ? combo->currentIndex() == -1 : combo->currentText() == wanted;
        if (!shown) {
            // findText also gives -1 when the item is absent, which clears the choice.
            const int index = wanted.isEmpty() ? -1 : combo->findText(wanted, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (combo->currentIndex() != index)
                combo->setCurrentIndex(index);
        }
    } else {
        setVisibleIfChanged(ui->comboBox_UserTab_External_Lens, false);
        setVisibleIfChanged(ui->label_9, false);
    }
}
