// The firmware procedure around the download: the parameter snapshot taken
// before it, and after it the wait for the unit's return, the check of what
// it reports and the restore of the saved settings.
#include "app/mainwindow.h"
#include "app/sessionlog.h"
#include "firmware/firmwarelamp.h"
#include "console/snapshotfile.h"
#include "link/vcom.h"
#include "protocol/vcommanagerthread.h"
#include "settings/settingsmanager.h"
#include "ui_mainwindow.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <QtDebug>

namespace {

// The configured port's device node, whether a full path or a bare name.
bool portNodeExists(const QString& name)
{
    // Without this check an empty setting would test /dev/ itself, which exists.
    if (name.isEmpty())
        return false;
    // A bare name such as ttyACM0 is looked up as /dev/ttyACM0; a name that starts with a slash is
    // used as given.
    return QFileInfo::exists(name.startsWith(QLatin1Char('/')) ? name : QStringLiteral("/dev/") + name);
}

} // namespace

void MainWindow::WriteFirmwareSnapshot()
{
    // A snapshot that has already been saved to a file is not written again, and with no snapshot
    // there is nothing to write.
    if (!firmwareSnapshot || !firmwareSnapshotFile.isEmpty())
        return;
    const SnapshotWrite written = SnapshotFile::write(*firmwareSnapshot);
    SESSION_LOG(pLog, written.logText);
    // A failed write leaves the file name empty, so a later call tries the write again.
    firmwareSnapshotFile = written.status == SnapshotWrite::Status::Written ? written.fileName : QString();
}

void MainWindow::procFirmwareReply(MsgU_t msg, int src)
{
    Q_UNUSED(src);
    // An image is a parameter reply whose payload extends past the header and whose first payload
    // byte is 2; other parameter replies are not images in any phase.
    const bool image = msg.type == ID_PARAM && msg.length > FRAME_HEADER_SIZE && msg.payload[0] == 2;
    switch (firmwarePhase) {
    case FirmwarePhase::TakingSnapshot:
        // Any image that arrives while the snapshot is awaited ends the wait as successful; the
        // clock tick ends it as failed.
        if (image)
            ContinueAfterSnapshot(true);
        break;
    case FirmwarePhase::CheckingUnit:
        // The version and the image may arrive in either order; the check runs once both are seen,
        // and both flags are cleared when this phase begins.
        if (msg.type == ID_VERSION)
            firmwareVersionSeen = true;
        if (image)
            firmwareImageSeen = true;
        if (firmwareVersionSeen && firmwareImageSeen)
            CheckReturnedUnit();
        break;
    case FirmwarePhase::Restoring:
        // The dispatch reads the image again after the last acknowledgement.
        if (image && param_writes_pending < 0)
            FinishRestore();
        break;
    default:
        break;
    }
}

// One tick of the procedure's own clock: the snapshot's wait, the look for
// the returning port and the limits of the later steps.
void MainWindow::procFirmwareStep()
{
    // Each timed phase restarts firmwareClock and sets its own firmwareDeadlineMs on entry, so
    // this one comparison serves every phase.
    const bool expired = firmwareClock.elapsed() >= firmwareDeadlineMs;
    switch (firmwarePhase) {
    case FirmwarePhase::TakingSnapshot:
        if (expired)
            ContinueAfterSnapshot(false);
        break;
    case FirmwarePhase::WaitingForUnit: {
        const QString port = pSettings->GetValue(QStringLiteral("VCom"), QStringLiteral("Connection"), QString());
        // In offline mode the port check is skipped; otherwise procConnect is tried only once the
        // device node exists, and success also needs isConnected to be set.
        if ((pSettings->IsOffline() || portNodeExists(port)) && procConnect() && isConnected) {
            SESSION_LOG(pLog, QStringLiteral("The unit is back on its port after the firmware download"));
            firmwarePhase = FirmwarePhase::CheckingUnit;
            firmwareVersionSeen = false;
            firmwareImageSeen = false;
            firmwareClock.start();
            firmwareDeadlineMs = firmwareReplyLimitMs;
            ui->label_DLFW_Status->setText(tr("Checking the unit..."));
        } else if (expired) {
            // The log gives the limit in whole seconds by integer division, e.g. 90000 ms is shown
            // as 90 s.
            FirmwareProcedureFailed(tr("The unit did not return after the download."),
                                    QStringLiteral("The unit's port did not return within %1 s after the firmware "
                                                   "download").arg(firmwareReturnLimitMs / 1000));
        }
        break;
    }
    case FirmwarePhase::CheckingUnit:
        if (expired)
            FirmwareProcedureFailed(tr("The unit did not answer after the download."),
                                    QStringLiteral("The unit returned but did not report its version and settings"));
        break;
    case FirmwarePhase::Restoring:
        if (expired) {
            firmwarePhase = FirmwarePhase::Concluding;  // the box runs the event loop
            QMessageBox::warning(this, tr("Firmware download"),
                                 tr("The saved settings could not be written back: the unit did not confirm them."));
            SESSION_LOG(pLog, QStringLiteral("Restore of the saved settings not confirmed by the unit"));
            EndFirmwareProcedure(true);
        }
        break;
    default:
        // Outside the timed phases the tick stops its own timer, so the timer ends once the
        // procedure reaches Concluding or any untimed phase.
        pFirmwareStepTimer->stop();
        break;
    }
}

// The unit leaves for its boot loader and comes back as a new serial port.
// Only the procedure reconnects; a time-out elsewhere still waits for Connect.
void MainWindow::WaitForUnitReturn()
{
    // The link is dropped first, and the phase, clock and deadline are all set before the step
    // timer starts, so its first tick already sees WaitingForUnit.
    TakeUnitOffline();
    pConnectTimer->stop();
    ui->pushButtonConnect->hide();
    firmwarePhase = FirmwarePhase::WaitingForUnit;
    firmwareClock.start();
    firmwareDeadlineMs = firmwareReturnLimitMs;
    ui->label_FWDL_Result->setStyleSheet(kLampYellow);
    ui->label_DLFW_Status->setText(tr("Waiting for the unit to return..."));
    SESSION_LOG(pLog, QStringLiteral("Waiting for the unit to return after the firmware download"));
    pFirmwareStepTimer->start();
}

void MainWindow::CheckReturnedUnit()
{
    // The boxes below run the event loop; replies meanwhile must not start
    // this check again.
    firmwarePhase = FirmwarePhase::Concluding;
    snapshotAwaitsReturn = false;
    // The version after the download is logged; the version before is logged as unknown when it is
    // empty.
    const QString versionAfter = FirmwareVersionText();
    SESSION_LOG(pLog, QStringLiteral("Firmware version before the download: %1, after: %2")
                          .arg(firmwareVersionBefore.isEmpty() ? QStringLiteral("unknown") : firmwareVersionBefore,
                               versionAfter));
    ui->label_FWDL_Result->setStyleSheet(kLampGreen);
    ui->label_DLFW_Status->setText(tr("Finished successful!"));
    // Without a snapshot there is nothing to compare or restore.
    if (!firmwareSnapshot) {
        EndFirmwareProcedure(true);
        return;
    }
    OfferRestore();
}

void MainWindow::OfferRestore()
{
    const QList<ParameterDifference> changed = differences(firmwareSnapshot->params, device_params);
    // When the settings are equal there is no question to ask, and the procedure ends at once.
    if (changed.isEmpty()) {
        SESSION_LOG(pLog, QStringLiteral("The unit's settings equal those saved before the download"));
        EndFirmwareProcedure(true);
        return;
    }
    QStringList lines;
    // Each line reads like 'X: now 10, saved 20', with one line per differing parameter.
    for (const ParameterDifference& d : changed)
        lines << tr("%1: now %2, saved %3").arg(d.name, d.currentText, d.snapshotText);

    QMessageBox box(QMessageBox::Question, tr("Firmware download"),
                    tr("The unit now has factory settings. Restore the settings saved before the download?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("firmwareRestoreBox"));
    box.setInformativeText(lines.join(QLatin1Char('\n')));
    box.setDefaultButton(QMessageBox::Yes);
    // Any answer but Yes, closing the box included, keeps the unit's values and only logs the
    // count and the snapshot file name.
    if (box.exec() != QMessageBox::Yes) {
        SESSION_LOG(pLog, QStringLiteral("Saved settings not restored (%1 differ); the snapshot stays in %2")
                              .arg(changed.size())
                              .arg(firmwareSnapshotFile));
        EndFirmwareProcedure(true);
        return;
    }

    // Compared with the image the box was made from, not one that came meanwhile.
    const QList<int> ids = restoreIdentifiers(firmwareSnapshot->params, device_params);
    SESSION_LOG(pLog, QStringLiteral("Restoring %1 saved settings").arg(ids.size()));
    // The phase, clock and pending count are set before the emit, so acknowledgements and the
    // following reply find the Restoring state; FinishRestore runs on the first image after the
    // count drops below zero.
    firmwarePhase = FirmwarePhase::Restoring;
    firmwareClock.start();
    firmwareDeadlineMs = firmwareReplyLimitMs;
    ui->label_DLFW_Status->setText(tr("Restoring the saved settings..."));
    param_writes_pending = ids.size();
    // pending_params holds the whole snapshot image while the writes are in flight.
    pending_params = firmwareSnapshot->params;
    emit sig_PID_Update(ids, firmwareSnapshot->params);
}

void MainWindow::FinishRestore()
{
    // The phase is set before verifying, so images that arrive while a box is open do not finish
    // the restore a second time.
    firmwarePhase = FirmwarePhase::Concluding;
    // verifyRestore returns the identifiers whose values still differ from the snapshot; an empty
    // list means every restored value was read back.
    const QList<int> still = verifyRestore(firmwareSnapshot->params, device_params);
    if (still.isEmpty()) {
        SESSION_LOG(pLog, QStringLiteral("Saved settings restored and verified"));
        ui->label_DLFW_Status->setText(tr("Finished successful! Settings restored."));
        QMessageBox box(QMessageBox::Information, tr("Firmware download"),
                        tr("The saved settings were restored and verified."), QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("firmwareRestoredBox"));
        box.exec();
    } else {
        QStringList ids;
        // Identifiers are joined as in '3, 17' for both the log and the box.
        for (int id : still)
            ids << QString::number(id);
        SESSION_LOG(pLog, QStringLiteral("Restore not verified: parameters %1 differ from the snapshot %2")
                              .arg(ids.join(QStringLiteral(", ")), firmwareSnapshotFile));
        ui->label_DLFW_Status->setText(tr("Settings not restored completely."));
        QMessageBox box(QMessageBox::Warning, tr("Firmware download"),
                        tr("Saved settings not restored: %1. The unit reports other values; the snapshot is in %2.")
                            .arg(ids.join(QStringLiteral(", ")), firmwareSnapshotFile),
                        QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("firmwareRestoredBox"));
        box.exec();
    }
    // Both outcomes end the procedure with true, as every other ending in this procedure does.
    EndFirmwareProcedure(true);
}
