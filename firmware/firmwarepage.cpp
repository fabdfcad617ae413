// The firmware download page: confirmation, image choice, suffix stage,
// boot-loader entry, the download worker and its result.
#include "app/mainwindow.h"
#include "app/sessionlog.h"
#include "console/snapshotfile.h"
#include "firmware/dfusuffix.h"
#include "firmware/fwdlthread.h"
#include "link/libusbinterface.h"
#include "link/vcom.h"
#include "protocol/vcommanagerthread.h"
#include "settings/settingsmanager.h"
#include "ui_mainwindow.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <QtDebug>

namespace {

const QString kLampGrey = QStringLiteral("image: url(:/main/grey.png);");
const QString kLampYellow = QStringLiteral("image: url(:/main/yellow.png);");
const QString kLampGreen = QStringLiteral("image: url(:/main/green.png);");
const QString kLampRed = QStringLiteral("image: url(:/main/red.png);");

int progressStep = 0;

// What the window knows of the unit now; an all-zero status record was never received.
ParameterSnapshot snapshotOf(const param_t& params, const StatusRecord& status, const QString& firmwareVersion)
{
    ParameterSnapshot snapshot;
    snapshot.taken = QDateTime::currentDateTime();
    snapshot.firmwareVersion = firmwareVersion;
    if (status != StatusRecord())
        snapshot.hardwareRevision = status.hardwareRevision();
    snapshot.rs232Id = status.rs232IdText();
    snapshot.params = params;
    return snapshot;
}

} // namespace

void MainWindow::SetUpFirmwarePage()
{
    pFwdlTimer = new QTimer(this);
    connect(ui->pushButtonDLFW, &QPushButton::clicked, this, &MainWindow::procDLFW);
    connect(pFwdlTimer, &QTimer::timeout, this, &MainWindow::procFWDLTimer);
    connect(this, &MainWindow::sig_Download, this, &MainWindow::procDownloading);
    ui->label_FWDL_Result->setStyleSheet(kLampGrey);
    ui->dial_FWDL_Progress->hide();
    // Reply handling and the link display enable page buttons by their own
    // rules; while a download runs the firmware page keeps them off.
    auto keepLocked = [this] {
        if (downloadControlsLocked)
            SetDownloadControlsEnabled(false);
    };
    connect(this, &MainWindow::sig_MsgFinished, this, keepLocked);
    connect(this, &MainWindow::sig_connected, this, keepLocked);
    chooseFirmwareFile = [](QWidget* parent) {
        return QFileDialog::getOpenFileName(parent, tr("Open firmware image file"), QString(),
                                            tr("UBL Files (*.ubl)"));
    };
}

void MainWindow::SetFirmwareTimings(int pollMs, int settleMs, int limitMs)
{
    firmwarePollMs = pollMs;
    firmwareSettleMs = settleMs;
    firmwareLimitMs = limitMs;
}

void MainWindow::procDLFW()
{
    QMessageBox box(QMessageBox::NoIcon, tr("Firmware download"),
                    tr("You're about to download new firmware to connected device!"),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("firmwareConfirmBox"));
    box.setInformativeText(tr("The device will stop operating during this procedure.") + QStringLiteral("\r\n\r\n") +
                           tr("PLEASE NOTE: All settings will be reverted to factory default after a successful "
                              "download!") +
                           QStringLiteral("\r\n\r\n") + tr("Do you want to continue?"));
    box.setDefaultButton(QMessageBox::No);
    if (box.exec() != QMessageBox::Yes)
        return;
    emit sig_DialogOpened(1);
    pStartDownloadTimer->start(1000);
}

void MainWindow::procStartDownloading()
{
    pStartDownloadTimer->stop();
    firmwareFileName = chooseFirmwareFile(this);
    if (firmwareFileName.isEmpty()) {
        // No image: the unit is not sent into its boot loader with nothing to load.
        emit sig_DialogOpened(0);
        return;
    }

    qDebug() << "ID_STM_PROG will be sent";
    firmwareStage = std::make_unique<DfuSuffixStage>();
    if (!firmwareStage->prepare(firmwareFileName)) {
        ui->label_FWDL_Result->setStyleSheet(kLampRed);
        ui->label_DLFW_Status->setText(firmwareStage->errorText());
        SESSION_LOG(pLog, QStringLiteral("Firmware image not prepared: ") + firmwareStage->errorText());
        firmwareStage.reset();
        emit sig_DialogOpened(0);
        return;
    }

    ui->label_FWDL_Result->setStyleSheet(kLampYellow);
    ui->dial_FWDL_Progress->show();
    SetDownloadControlsEnabled(false);

    // A successful download reverts the unit to factory settings: keep what it reported.
    const SnapshotWrite snapshot =
        SnapshotFile::write(snapshotOf(device_params, statusRecord, FirmwareVersionText()));
    SESSION_LOG(pLog, snapshot.logText);

    if (isConnected) {
        MsgD_t boot = makeMsgD(ID_STM_PROG);
        emit sigSendMessage(boot);
        qDebug() << "ID_STM_PROG sent";
    } else {
        // It would reach the next unit that connects; a unit already in its
        // boot loader is still loaded.
        SESSION_LOG(pLog, QStringLiteral("No live link: boot loader command not sent"));
    }

    pFwdlThread = std::make_unique<fwdlthread>();
    pFwdlThread->setTimings(firmwarePollMs, firmwareSettleMs, firmwareLimitMs);
    qDebug() << "pFwdlThread created";
    connect(pFwdlThread.get(), &fwdlthread::sigPrintf, this, &MainWindow::procDfuOutput);
    connect(pFwdlThread.get(), &fwdlthread::sigDownloadFinished, this, &MainWindow::procDfuFinished);
    connect(this, &MainWindow::sig_Bootloadermode, pFwdlThread.get(), &fwdlthread::procBootloadermode);
    pFwdlThread->setImageFile(firmwareStage->preparedPath().toUtf8());

    ui->label_DLFW_Status->setText(tr("Downloading...please wait until finished."));
    ui->label_DLFW_Status->repaint();
    emit sig_Download(1);
    pFwdlTimer->start(50);
    pFwdlThread->start();
    qDebug() << "pFwdlThread started";
}

void MainWindow::procDownloading(int state)
{
    Q_UNUSED(state);
    downloadInProgress = true;
    pTimer->setInterval(500);
    procSetTimerStatus(0);
}

// The tool's output is kept in its files; the verdict comes with its end.
void MainWindow::procDfuOutput(QByteArray output)
{
    qDebug("dfu-util wrote %d bytes", int(output.size()));
}

void MainWindow::procDfuFinished(bool ok, QByteArray output, QString detail)
{
    Q_UNUSED(output);
    pFwdlTimer->stop();
    ui->dial_FWDL_Progress->hide();
    ui->label_FWDL_Result->setStyleSheet(ok ? kLampGreen : kLampRed);
    ui->label_DLFW_Status->setText(ok ? tr("Finished successful!") : tr("Download failed!"));
    ui->label_DLFW_Status->repaint();
    if (!detail.isEmpty())
        SESSION_LOG(pLog, detail);

    QMessageBox box(QMessageBox::NoIcon, tr("Firmware download"),
                    tr("Please restart device by disconnecting the USB cable and recycling the power!"),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("firmwareResultBox"));
    box.exec();
    emit sig_DialogOpened(0);
    EndFirmwareProcedure();
}

// The unit reboots: the link is closed and shown down, so the technician can
// connect again without restarting the program.
void MainWindow::EndFirmwareProcedure()
{
    downloadInProgress = false;
    pTimer->stop();
    if (pFwdlThread)
        pFwdlThread->wait();
    firmwareStage.reset();
    if (pVirtualPort->IsOpen() && !pSettings->IsOffline())
        pVirtualPort->Close();
    pLibUsbPort->Close();
    if (isConnected) {
        emit sig_connected(false);
        SerialDisconnectedActions();
    }
    ui->pushButtonConnect->show();
    SetDownloadControlsEnabled(true);
}

void MainWindow::SetDownloadControlsEnabled(bool enabled)
{
    QWidget* const pageButtons[] = {ui->pushButton_UserTab_Apply, ui->pushButton_ProtectedTab_Apply,
                                    ui->pushButton_UserTab_Cancel, ui->pushButton_ProtectedTab_Cancel};
    constexpr size_t count = sizeof pageButtons / sizeof pageButtons[0];
    static_assert(count == sizeof pageButtonsBeforeDownload / sizeof pageButtonsBeforeDownload[0], "one flag each");
    if (enabled) {
        // The page buttons go back to what the page rules had made them.
        if (downloadControlsLocked)
            for (size_t i = 0; i < count; ++i)
                pageButtons[i]->setEnabled(pageButtonsBeforeDownload[i]);
        downloadControlsLocked = false;
        ui->pushButtonDLFW->setEnabled(true);
        ShowCalibrationButtons();
        return;
    }
    // Each button's own setting, whatever its parents are.
    if (!downloadControlsLocked)
        for (size_t i = 0; i < count; ++i)
            pageButtonsBeforeDownload[i] = !pageButtons[i]->testAttribute(Qt::WA_ForceDisabled);
    downloadControlsLocked = true;
    ui->pushButtonDLFW->setEnabled(false);
    for (QWidget* w : pageButtons)
        w->setEnabled(false);
    ui->pushButton_Start->setEnabled(false);
    ui->pushButton_Sample->setEnabled(false);
}

void MainWindow::procFWDLTimer()
{
    ui->dial_FWDL_Progress->setValue(progressStep);
    ++progressStep;
    if (progressStep > 9)
        progressStep = 0;
}
