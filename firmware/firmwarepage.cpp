// The firmware download page: the window's front end of the firmware
// transaction. It confirms the start, locks the pages, chooses the image,
// shows the lamp, the status and the dial, and answers the transaction's
// questions with message boxes.
#include "app/mainwindow.h"
#include "app/sessionlog.h"
#include "firmware/firmwarelamp.h"
#include "firmware/fwdlthread.h"
#include "firmware/windowunitlink.h"
#include "link/vcom.h"
#include "settings/settingsmanager.h"
#include "ui_mainwindow.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <QtDebug>

namespace {

// The position of the progress dial. Nothing resets it, so a new download's dial starts where the
// last one stopped.
int progressStep = 0;

// Maps a lamp state to its shared style sheet; Grey and any value the switch does not list end
// with the grey sheet.
QString lampStyle(FirmwareTransaction::Lamp lamp)
{
    switch (lamp) {
    case FirmwareTransaction::Lamp::Yellow: return kLampYellow;
    case FirmwareTransaction::Lamp::Green: return kLampGreen;
    case FirmwareTransaction::Lamp::Red: return kLampRed;
    case FirmwareTransaction::Lamp::Grey: break;
    }
    return kLampGrey;
}

} // namespace

// Builds the transaction on a link to this window and wires both directions: its signals drive the
// lamp, status, dial and boxes, and the window's received messages and boot-loader notices go to
// it.
void MainWindow::SetUpFirmwarePage()
{
    firmwareLink = std::make_unique<WindowUnitLink>(this);
    pFirmware = new FirmwareTransaction(firmwareLink.get(), pLog, this);
    // The start-delay timer belongs to the transaction; the window only keeps a pointer to it.
    pStartDownloadTimer = pFirmware->startDelayTimer();
    pFwdlTimer = new QTimer(this);
    connect(ui->pushButtonDLFW, &QPushButton::clicked, this, &MainWindow::procDLFW);
    connect(pFwdlTimer, &QTimer::timeout, this, &MainWindow::procFWDLTimer);
    connect(this, &MainWindow::sig_Download, this, &MainWindow::procDownloading);
    connect(pFirmware, &FirmwareTransaction::imageWanted, this, &MainWindow::procStartDownloading);
    connect(pFirmware, &FirmwareTransaction::phaseChanged, this, &MainWindow::procFirmwarePhase);
    connect(pFirmware, &FirmwareTransaction::lampChanged, this, &MainWindow::procFirmwareLamp);
    connect(pFirmware, &FirmwareTransaction::statusChanged, this, &MainWindow::procFirmwareStatus);
    connect(pFirmware, &FirmwareTransaction::question, this, &MainWindow::procFirmwareQuestion);
    connect(pFirmware, &FirmwareTransaction::finished, this, &MainWindow::procFirmwareFinished);
    // Every received message is passed on, with the int argument dropped; the transaction decides
    // by its phase whether a reply matters.
    connect(this, &MainWindow::sig_RxMessage, pFirmware, [this](MsgU_t msg, int) { pFirmware->procUnitReply(msg); });
    connect(this, &MainWindow::sig_Bootloadermode, pFirmware, &FirmwareTransaction::procBootLoaderMode);
    ui->label_FWDL_Result->setStyleSheet(kLampGrey);
    // The dial is shown only from the Downloading phase until a lamp other than yellow arrives.
    ui->dial_FWDL_Progress->hide();
    // Reply handling and the link display enable page buttons by their own
    // rules; while a download runs the firmware page keeps them off.
    auto keepLocked = [this] {
        // downloadControlsLocked is only set by a lock, so outside a download these signals leave
        // the buttons alone.
        if (downloadControlsLocked)
            SetDownloadControlsEnabled(false);
    };
    connect(this, &MainWindow::sig_MsgFinished, this, keepLocked);
    connect(this, &MainWindow::sig_connected, this, keepLocked);
    // Stored as a callable member, so procStartDownloading uses whatever chooser is set; Cancel
    // yields an empty name.
    chooseFirmwareFile = [](QWidget* parent) {
        return QFileDialog::getOpenFileName(parent, tr("Open firmware image file"), QString(),
                                            tr("UBL Files (*.ubl)"));
    };
}

// Forwards three limits in milliseconds: the wait for the settings before the download, for the
// port to return after it, and for the unit's replies.
void MainWindow::SetFirmwareWaits(int snapshotMs, int returnMs, int replyMs)
{
    pFirmware->setWaits(snapshotMs, returnMs, replyMs);
}

// The transaction passes these on to each download worker it creates.
void MainWindow::SetFirmwareTimings(int pollMs, int settleMs, int limitMs)
{
    pFirmware->setWorkerTimings(pollMs, settleMs, limitMs);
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
    // No, Escape or a transaction already under way leave everything unchanged; the pages lock
    // only once the start is certain.
    if (box.exec() != QMessageBox::Yes || pFirmware->running())
        return;
    // From here to the end nothing on the pages can reach the unit.
    LockPagesForFirmware(true);
    // Started without a path, so the transaction asks for the image through imageWanted after its
    // one-second delay.
    pFirmware->start();
}

// The transaction has held polling for a second: the image is chosen now.
void MainWindow::procStartDownloading()
{
    // An empty name after Cancel is passed on too; the transaction then ends as not started and
    // resumes polling.
    firmwareFileName = chooseFirmwareFile(this);
    pFirmware->procImageChosen(firmwareFileName);
}

void MainWindow::procDownloading(int state)
{
    // Reached through sig_Download; the state argument is not used.
    Q_UNUSED(state);
    downloadInProgress = true;
    pTimer->setInterval(500);
    procSetTimerStatus(0);
}

void MainWindow::procFirmwarePhase(FirmwareTransaction::Phase phase)
{
    switch (phase) {
    case FirmwarePhase::Downloading:
        // A close asked for during an earlier download must not carry over into this one.
        closeAfterDownload = false;
        ui->dial_FWDL_Progress->show();
        // Each 50 ms tick advances the dial one of ten steps, so it turns once every 500 ms.
        pFwdlTimer->start(50);
        break;
    case FirmwarePhase::WaitingForUnit:
        // Only the transaction reconnects; a time-out elsewhere still waits for Connect.
        pConnectTimer->stop();
        ui->pushButtonConnect->hide();
        break;
    // Idle arrives last in every ending, after the worker has been waited for, so the pages unlock
    // only when no download remains.
    case FirmwarePhase::Idle:
        LockPagesForFirmware(false);
        break;
    default:
        break;
    }
}

void MainWindow::procFirmwareLamp(FirmwareTransaction::Lamp lamp)
{
    // Yellow is shown while downloading and while waiting for the unit; any other lamp stops and
    // hides the dial.
    if (lamp != FirmwareTransaction::Lamp::Yellow) {
        pFwdlTimer->stop();
        ui->dial_FWDL_Progress->hide();
    }
    ui->label_FWDL_Result->setStyleSheet(lampStyle(lamp));
}

void MainWindow::procFirmwareStatus(const QString& text, const QString& detail)
{
    ui->label_DLFW_Status->setText(text);
    ui->label_DLFW_Status->setToolTip(detail);
    // repaint draws the new text at once rather than on the next pass of the event loop.
    ui->label_DLFW_Status->repaint();
}

void MainWindow::procFirmwareQuestion(FirmwareTransaction::Question question, const QString& detail)
{
    // Each box is modal and its result goes straight back through answer(); an answer to a
    // question not being asked is ignored there.
    switch (question) {
    case FirmwareTransaction::Question::GoOnWithoutBackup: {
        QMessageBox box(QMessageBox::Warning, tr("Firmware download"),
                        tr("The unit's settings could not be read, so no backup of them can be made."),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setObjectName(QStringLiteral("firmwareNoBackupBox"));
        box.setInformativeText(tr("The download resets the unit to factory settings. Download without a backup?"));
        box.setDefaultButton(QMessageBox::No);
        pFirmware->answer(question, box.exec() == QMessageBox::Yes);
        return;
    }
    case FirmwareTransaction::Question::AcknowledgeResult: {
        if (closeAfterDownload) {
            // The technician asked to close once the tool had ended.
            pFirmware->abandon();
            close();
            return;
        }
        QMessageBox box(QMessageBox::NoIcon, tr("Firmware download"),
                        tr("Please restart device by disconnecting the USB cable and recycling the power!"),
                        QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("firmwareResultBox"));
        // The detail is the failed stage's text and is empty for a sent image, so successful runs
        // show only the restart request.
        if (!detail.isEmpty())
            box.setInformativeText(detail + QStringLiteral("\n\n") +
                                   tr("dfu-util's output is in stdout_download.txt and stderr_download.txt."));
        box.exec();
        // Acknowledging always counts as yes; the transaction then waits for the unit or ends as
        // failed, by its verdict.
        pFirmware->answer(question, true);
        return;
    }
    case FirmwareTransaction::Question::RestoreSettings: {
        QMessageBox box(QMessageBox::Question, tr("Firmware download"),
                        tr("The unit now has factory settings. Restore the settings saved before the download?"),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setObjectName(QStringLiteral("firmwareRestoreBox"));
        box.setInformativeText(detail);
        // Restoring is the default here, while the other questions default to No.
        box.setDefaultButton(QMessageBox::Yes);
        pFirmware->answer(question, box.exec() == QMessageBox::Yes);
        return;
    }
    }
}

// The last word of a restore is a box; every other end shows in the lamp and the status.
void MainWindow::procFirmwareFinished(FirmwareTransaction::Outcome outcome, const QString& message)
{
    switch (outcome) {
    // An unconfirmed restore gets a plain warning; the other two share one box whose icon tells
    // verified from unverified.
    case FirmwareTransaction::Outcome::RestoreNotConfirmed:
        QMessageBox::warning(this, tr("Firmware download"), message);
        break;
    case FirmwareTransaction::Outcome::Restored:
    case FirmwareTransaction::Outcome::RestoreNotVerified: {
        const bool verified = outcome == FirmwareTransaction::Outcome::Restored;
        QMessageBox box(verified ? QMessageBox::Information : QMessageBox::Warning, tr("Firmware download"), message,
                        QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("firmwareRestoredBox"));
        box.exec();
        break;
    }
    default:
        break;
    }
}

void MainWindow::TakeUnitOffline()
{
    // Stops polling, closes the port unless the settings say offline, and reports a disconnect
    // only if the window was connected.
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
    // Disabling a tab disables its children; the named buttons are handled separately so their own
    // states can be saved and given back.
    for (QWidget* page : {ui->tab_start, ui->tab, ui->tab_3})
        page->setEnabled(!locked);
    SetDownloadControlsEnabled(!locked);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // With no worker running, or a close already agreed to, the window closes at once.
    if (!pFirmware->downloadRunning() || closeAfterDownload) {
        QMainWindow::closeEvent(event);
        return;
    }
    QMessageBox box(QMessageBox::Warning, tr("Firmware download"),
                    tr("A firmware download is running. Closing now can leave the unit without working firmware."),
                    QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("firmwareCloseBox"));
    QPushButton* wait = box.addButton(tr("Wait for the download"), QMessageBox::AcceptRole);
    QPushButton* closeNow = box.addButton(tr("Close anyway"), QMessageBox::DestructiveRole);
    // Wait is both the default and the Escape button, so only an explicit click on Close anyway
    // closes the window.
    box.setDefaultButton(wait);
    box.setEscapeButton(wait);
    box.exec();
    // The phase is read again after the box, since the download may end while it is open; a late
    // Close anyway is then treated like Wait.
    if (box.clickedButton() == closeNow && pFirmware->phase() == FirmwarePhase::Downloading) {
        SESSION_LOG(pLog, QStringLiteral("Window closed during the firmware download; dfu-util was stopped"));
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    if (pFirmware->phase() == FirmwarePhase::Downloading) {
        // The window then closes when the result question arrives, through the closeAfterDownload
        // branch in procFirmwareQuestion.
        closeAfterDownload = true;
        SESSION_LOG(pLog, QStringLiteral("The window closes when the firmware download has ended"));
    }
}

void MainWindow::SetDownloadControlsEnabled(bool enabled)
{
    // Four page buttons whose states are saved on lock and given back on unlock; the static_assert
    // keeps their count equal to the saved flags.
    QWidget* const pageButtons[] = {ui->pushButton_UserTab_Apply, ui->pushButton_ProtectedTab_Apply,
                                    ui->pushButton_UserTab_Cancel, ui->pushButton_ProtectedTab_Cancel};
    constexpr size_t count = sizeof pageButtons / sizeof pageButtons[0];
    static_assert(count == sizeof pageButtonsBeforeDownload / sizeof pageButtonsBeforeDownload[0], "one flag each");
    // Unlocking restores saved states only if a lock saved them, so an unlock without a lock just
    // enables the download controls.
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
    // A second lock while already locked keeps the states saved by the first, since by then every
    // button is off.
    downloadControlsLocked = true;
    ui->pushButtonDLFW->setEnabled(false);
    for (QWidget* w : pageButtons)
        w->setEnabled(false);
    // Start and Sample are turned off but not saved; on unlock ShowCalibrationButtons sets them.
    ui->pushButton_Start->setEnabled(false);
    ui->pushButton_Sample->setEnabled(false);
}

// Shows the current step and then advances it; after 9 it wraps to 0, so the dial cycles through 0
// to 9.
void MainWindow::procFWDLTimer()
{
    ui->dial_FWDL_Progress->setValue(progressStep);
    ++progressStep;
    if (progressStep > 9)
        progressStep = 0;
}
