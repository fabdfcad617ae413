// The firmware download page: confirmation, image choice, suffix stage,
// boot-loader entry, the download worker and its result.
#include "app/mainwindow.h"
#include "app/sessionlog.h"
#include "firmware/firmwarelamp.h"
#include "console/snapshotfile.h"
#include "firmware/dfusuffix.h"
#include "firmware/fwdlthread.h"
#include "firmware/dfuverdict.h"
#include "console/snapshotfile.h"
#include "link/libusbinterface.h"
#include "link/vcom.h"
#include "protocol/vcommanagerthread.h"
#include "settings/settingsmanager.h"
#include "ui_mainwindow.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <QtDebug>

namespace {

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
    pFirmwareStepTimer = new QTimer(this);
    pFirmwareStepTimer->setInterval(250);
    connect(pFirmwareStepTimer, &QTimer::timeout, this, &MainWindow::procFirmwareStep);
    connect(this, &MainWindow::sig_RxMessage, this, &MainWindow::procFirmwareReply);
    qRegisterMetaType<DownloadVerdict>("DownloadVerdict");
}

void MainWindow::SetFirmwareWaits(int snapshotMs, int returnMs, int replyMs)
{
    firmwareSnapshotWaitMs = snapshotMs;
    firmwareReturnLimitMs = returnMs;
    firmwareReplyLimitMs = replyMs;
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

    // From here to the end nothing on the pages can reach the unit.
    LockPagesForFirmware(true);
    const int dropped = pVComMan->DropQueuedWrites();
    if (dropped > 0)
        SESSION_LOG(pLog, QStringLiteral("%1 parameter writes still waiting were dropped: the firmware download "
                                         "starts").arg(dropped));
    // A unit that never came back from the last download still has the
    // customer's settings of before it in that snapshot.
    const bool keepSnapshot = !isConnected && firmwareSnapshot && snapshotAwaitsReturn;
    if (!keepSnapshot) {
        firmwareSnapshot.reset();
        firmwareSnapshotFile.clear();
        snapshotAwaitsReturn = false;
    }
    firmwareVersionBefore = keepSnapshot ? firmwareSnapshot->firmwareVersion : FirmwareVersionText();
    if (!isConnected) {
        if (keepSnapshot)
            SESSION_LOG(pLog, QStringLiteral("The unit has not returned since the last download: the settings saved "
                                             "before it are kept (%1)").arg(firmwareSnapshotFile));
        ContinueAfterSnapshot(keepSnapshot);
        return;
    }
    // The backup must be what the unit holds now, read in this connection.
    firmwarePhase = FirmwarePhase::TakingSnapshot;
    firmwareImageSeen = false;
    firmwareClock.start();
    firmwareDeadlineMs = firmwareSnapshotWaitMs;
    ui->label_DLFW_Status->setText(tr("Reading the unit's settings..."));
    pVComMan->RequestParams();
    pFirmwareStepTimer->start();
}

void MainWindow::ContinueAfterSnapshot(bool haveImage)
{
    pFirmwareStepTimer->stop();
    firmwarePhase = FirmwarePhase::Preparing;
    if (haveImage) {
        if (!firmwareSnapshot)
            firmwareSnapshot =
                std::make_unique<ParameterSnapshot>(snapshotOf(device_params, statusRecord, FirmwareVersionText()));
    } else {
        QMessageBox box(QMessageBox::Warning, tr("Firmware download"),
                        tr("The unit's settings could not be read, so no backup of them can be made."),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setObjectName(QStringLiteral("firmwareNoBackupBox"));
        box.setInformativeText(tr("The download resets the unit to factory settings. Download without a backup?"));
        box.setDefaultButton(QMessageBox::No);
        if (box.exec() != QMessageBox::Yes) {
            SESSION_LOG(pLog, QStringLiteral("Firmware download not started: no backup of the unit's settings"));
            ui->label_DLFW_Status->clear();
            EndFirmwareProcedure(true);
            return;
        }
        SESSION_LOG(pLog, QStringLiteral("Firmware download started without a backup of the unit's settings"));
    }
    ui->label_DLFW_Status->clear();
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
        EndFirmwareProcedure(true);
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
        EndFirmwareProcedure(true);
        return;
    }

    ui->label_FWDL_Result->setStyleSheet(kLampYellow);
    ui->dial_FWDL_Progress->show();
    WriteFirmwareSnapshot();

    snapshotAwaitsReturn = bool(firmwareSnapshot);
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
    firmwarePhase = FirmwarePhase::Downloading;
    closeAfterDownload = false;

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

void MainWindow::procDfuFinished(DownloadVerdict verdict, QString detail)
{
    pFwdlTimer->stop();
    ui->dial_FWDL_Progress->hide();
    downloadInProgress = false;
    // The unit went to its boot loader; only the procedure connects to it
    // again, so the watchdog must not start the retries meanwhile.
    TakeUnitOffline();
    if (!detail.isEmpty())
        SESSION_LOG(pLog, detail);
    QString stage;
    if (verdict.outcome == DownloadOutcome::Confirmed) {
        ShowFirmwareResult(kLampGreen, tr("Finished successful!"));
    } else if (verdict.outcome == DownloadOutcome::SentUnconfirmed) {
        ShowFirmwareResult(kLampGreen, tr("Image sent; the unit will be checked when it returns."));
        SESSION_LOG(pLog, QStringLiteral("Firmware image sent; dfu-util complained only after completion: ") +
                              verdict.evidence);
    } else {
        stage = DfuVerdict::stageText(verdict.failedStage);
        ShowFirmwareResult(kLampRed, tr("Download failed!"));
        ui->label_DLFW_Status->setToolTip(stage);
        SESSION_LOG(pLog, QStringLiteral("Firmware download failed: ") + stage +
                              (verdict.evidence.isEmpty() ? QString() : QStringLiteral(" (") + verdict.evidence +
                                                                             QLatin1Char(')')));
    }

    if (closeAfterDownload) {
        // The technician asked to close once the tool had ended.
        EndFirmwareProcedure();
        close();
        return;
    }

    QMessageBox box(QMessageBox::NoIcon, tr("Firmware download"),
                    tr("Please restart device by disconnecting the USB cable and recycling the power!"),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("firmwareResultBox"));
    if (!stage.isEmpty())
        box.setInformativeText(stage + QStringLiteral("\n\n") +
                               tr("dfu-util's output is in stdout_download.txt and stderr_download.txt."));
    box.exec();
    emit sig_DialogOpened(0);
    if (verdict.imageSent())
        WaitForUnitReturn();
    else
        EndFirmwareProcedure();
}

void MainWindow::ShowFirmwareResult(const QString& lamp, const QString& status)
{
    ui->label_FWDL_Result->setStyleSheet(lamp);
    ui->label_DLFW_Status->setText(status);
    ui->label_DLFW_Status->setToolTip(QString());
    ui->label_DLFW_Status->repaint();
}

void MainWindow::FirmwareProcedureFailed(const QString& status, const QString& why)
{
    ShowFirmwareResult(kLampRed, status);
    SESSION_LOG(pLog, why);
    EndFirmwareProcedure();
}

// The unit reboots: the link is closed and shown down, so the technician can
// connect again without restarting the program. keepLink leaves a live link
// alone (a procedure that ended before the unit left, or after it returned).
void MainWindow::EndFirmwareProcedure(bool keepLink)
{
    pFirmwareStepTimer->stop();
    firmwarePhase = FirmwarePhase::Idle;
    downloadInProgress = false;
    if (pFwdlThread)
        pFwdlThread->wait();
    firmwareStage.reset();
    if (!keepLink) {
        TakeUnitOffline();
        pLibUsbPort->Close();
        ui->pushButtonConnect->show();
    }
    LockPagesForFirmware(false);
}

void MainWindow::TakeUnitOffline()
{
    pTimer->stop();
    if (pVirtualPort->IsOpen() && !pSettings->IsOffline())
        pVirtualPort->Close();
    if (isConnected) {
        emit sig_connected(false);
        SerialDisconnectedActions();
    }
}

// Every input of every page and both Save buttons: an edit made now would
// reach the freshly loaded unit unseen.
void MainWindow::LockPagesForFirmware(bool locked)
{
    for (QWidget* page : {ui->tab_start, ui->tab, ui->tab_3})
        page->setEnabled(!locked);
    SetDownloadControlsEnabled(!locked);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (firmwarePhase != FirmwarePhase::Downloading || !pFwdlThread || !pFwdlThread->isRunning() ||
        closeAfterDownload) {
        QMainWindow::closeEvent(event);
        return;
    }
    QMessageBox box(QMessageBox::Warning, tr("Firmware download"),
                    tr("A firmware download is running. Closing now can leave the unit without working firmware."),
                    QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("firmwareCloseBox"));
    QPushButton* wait = box.addButton(tr("Wait for the download"), QMessageBox::AcceptRole);
    QPushButton* closeNow = box.addButton(tr("Close anyway"), QMessageBox::DestructiveRole);
    box.setDefaultButton(wait);
    box.setEscapeButton(wait);
    box.exec();
    if (box.clickedButton() == closeNow && firmwarePhase == FirmwarePhase::Downloading) {
        SESSION_LOG(pLog, QStringLiteral("Window closed during the firmware download; dfu-util was stopped"));
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    if (firmwarePhase == FirmwarePhase::Downloading) {
        closeAfterDownload = true;
        SESSION_LOG(pLog, QStringLiteral("The window closes when the firmware download has ended"));
    }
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
