// The knob calibration page: Start and Sample.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

void MainWindow::procCalib()
{
    const bool isStart = sender() == ui->pushButton_Start;
    if (calibration.onButton(isStart))
        emit sigSendMessage(makeCalibrationCommand());
    ShowCalibrationButtons();
}

// Start and Sample follow the calibration state, and neither works without a controller.
void MainWindow::ShowCalibrationButtons()
{
    const KnobCalibration::Buttons buttons = calibration.enabledButtons(isConnected);
    ui->pushButton_Start->setEnabled(buttons.start);
    ui->pushButton_Sample->setEnabled(buttons.sample);
}
