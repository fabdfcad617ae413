/*
 * Runs a firmware download as a phase machine: it backs up the unit's settings, waits for an image
 * and prepares it, then has a worker run dfu-util. After that it waits for the unit's port to
 * return, checks that the unit answers, and offers to write the saved settings back. A single 250
 * ms step timer checks each phase's deadline, measured by m_clock against m_deadlineMs, while
 * procUnitReply moves the phases on as the unit's replies arrive. Questions go out as signals and
 * resume through answer(), which takes only the question stored in m_asked while m_awaitingAnswer
 * is set. Every ending passes through conclude() and end(), which stop the timer, wait for the
 * worker and return the phase to Idle.
 */
#include "firmware/firmwaretransaction.h"

#include "app/sessionlog.h"
#include "firmware/dfusuffix.h"
#include "firmware/firmwareunitlink.h"
#include "firmware/fwdlthread.h"

#include <QStringList>
#include <QTimer>
#include <QtDebug>

// Passes the line of the call site, not of log(), so each session-log entry points at the step
// that wrote it.
#define TX_LOG(text) log((text), __LINE__)

namespace {

// What the link knows of the unit now; an all-zero status record was never received.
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

// A frame no longer than its header has no payload byte to test, so the length check comes before
// payload[0] is read.
bool isParamImage(const MsgU_t& msg)
{
    return msg.type == ID_PARAM && msg.length > FRAME_HEADER_SIZE && msg.payload[0] == SnapshotFile::IMAGE_KIND;
}

}  // namespace

FirmwareTransaction::FirmwareTransaction(FirmwareUnitLink* link, SessionLog* log, QObject* parent)
    : QObject(parent), m_link(link), m_log(log)
{
    // DownloadVerdict is registered so that sigDownloadFinished can carry it between threads as a
    // queued argument.
    qRegisterMetaType<DownloadVerdict>("DownloadVerdict");
    m_startDelay = new QTimer(this);
    connect(m_startDelay, &QTimer::timeout, this, &FirmwareTransaction::procStartDelay);
    m_step = new QTimer(this);
    // 250 ms is the resolution of every deadline here; a 60000 ms return limit, for example, means
    // about 240 reconnect attempts.
    m_step->setInterval(250);
    connect(m_step, &QTimer::timeout, this, &FirmwareTransaction::procStep);
}

FirmwareTransaction::~FirmwareTransaction()
{
    // The worker is only asked to stop here; no wait follows.
    if (m_worker)
        m_worker->requestStop();
}

void FirmwareTransaction::setWorkerTimings(int pollMs, int settleMs, int limitMs)
{
    m_pollMs = pollMs;
    m_settleMs = settleMs;
    m_limitMs = limitMs;
}

void FirmwareTransaction::setWaits(int snapshotMs, int returnMs, int replyMs)
{
    m_snapshotWaitMs = snapshotMs;
    m_returnLimitMs = returnMs;
    m_replyLimitMs = replyMs;
}

bool FirmwareTransaction::downloadRunning() const
{
    // True only while the worker is actually running; between Downloading being set and the
    // worker's start, or after its end, closing does not need a warning.
    return m_phase == Phase::Downloading && m_worker && m_worker->isRunning();
}

void FirmwareTransaction::log(const QString& text, int line)
{
    if (m_log)
        m_log->logEntry(text, line, QString::fromUtf8(SessionLog::sourceBaseName(__FILE__)));
    emit logged(text);
}

void FirmwareTransaction::setPhase(Phase phase)
{
    // phaseChanged fires only on a real change; end() sets Idle directly so that it is always
    // announced once.
    if (m_phase == phase)
        return;
    m_phase = phase;
    emit phaseChanged(phase);
}

void FirmwareTransaction::setStatus(const QString& text, const QString& detail)
{
    emit statusChanged(text, detail);
}

bool FirmwareTransaction::start(const QString& imagePath)
{
    // Any phase other than Idle means a transaction is already under way, and the call is refused
    // with false.
    if (m_phase != Phase::Idle)
        return false;
    m_image = imagePath;
    m_outcome = Outcome::NotStarted;
    m_verdict = DownloadVerdict();
    m_offered.clear();
    m_awaitingAnswer = false;
    // From here to the end nothing on the pages can reach the unit.
    setPhase(Phase::Preparing);
    // Parameter writes still queued on the link would otherwise go to the unit during or after the
    // download.
    const int dropped = m_link->dropQueuedWrites();
    if (dropped > 0)
        TX_LOG(QStringLiteral("%1 parameter writes still waiting were dropped: the firmware download starts")
                   .arg(dropped));
    // A unit that never came back from the last download still has the
    // customer's settings of before it in that snapshot.
    const bool keepSnapshot = !m_link->isConnected() && m_snapshot && m_snapshotAwaitsReturn;
    if (!keepSnapshot) {
        m_snapshot.reset();
        m_snapshotFile.clear();
        m_snapshotAwaitsReturn = false;
    }
    // With a kept snapshot the version before is the one taken with it, since the offline link has
    // no current version to read.
    m_versionBefore = keepSnapshot ? m_snapshot->firmwareVersion : m_link->firmwareVersionText();
    if (!m_link->isConnected()) {
        if (keepSnapshot)
            TX_LOG(QStringLiteral("The unit has not returned since the last download: the settings saved "
                                  "before it are kept (%1)").arg(m_snapshotFile));
        // Offline, no settings can be read: a kept snapshot counts as the backup, and without one
        // the operator is asked whether to go on.
        continueAfterSnapshot(keepSnapshot);
        return true;
    }
    // The backup must be what the unit holds now, read in this connection.
    setPhase(Phase::TakingSnapshot);
    m_imageSeen = false;
    m_clock.start();
    // If no parameter image arrives within m_snapshotWaitMs, procStep calls
    // continueAfterSnapshot(false) and the operator is asked about going on without a backup.
    m_deadlineMs = m_snapshotWaitMs;
    setStatus(tr("Reading the unit's settings..."));
    m_link->requestParams();
    m_step->start();
    return true;
}

void FirmwareTransaction::continueAfterSnapshot(bool haveImage)
{
    // Reached from a reply, from a time-out or directly from start(); the step timer stops either
    // way, so a late tick cannot ask a second time.
    m_step->stop();
    setPhase(Phase::Preparing);
    if (haveImage) {
        // A kept snapshot stays as it was; otherwise the backup is built from the values the link
        // holds after the reply.
        if (!m_snapshot)
            m_snapshot = std::make_unique<ParameterSnapshot>(
                snapshotOf(m_link->deviceParams(), m_link->statusRecord(), m_link->firmwareVersionText()));
        setStatus(QString());
        // Polling stays held from here to afterResult() or an early end, and the 1 s delay lets it
        // stop before the image is chosen.
        m_link->holdPolling(true);
        m_startDelay->start(1000);
        return;
    }
    m_asked = Question::GoOnWithoutBackup;
    m_awaitingAnswer = true;
    emit question(Question::GoOnWithoutBackup, QString());
}

void FirmwareTransaction::answer(Question asked, bool yes)
{
    // A stale or mismatched answer, such as a second click or an answer after abandon(), is
    // dropped, so each question is acted on at most once.
    if (!m_awaitingAnswer || asked != m_asked)
        return;
    m_awaitingAnswer = false;
    switch (asked) {
    case Question::GoOnWithoutBackup:
        if (!yes) {
            TX_LOG(QStringLiteral("Firmware download not started: no backup of the unit's settings"));
            setStatus(QString());
            // No download took place, so keepLink leaves the live link as it is.
            conclude(Outcome::NotStarted, QString(), true);
            return;
        }
        TX_LOG(QStringLiteral("Firmware download started without a backup of the unit's settings"));
        setStatus(QString());
        // The same path continueAfterSnapshot takes with a backup: polling is held and the image
        // is asked for after 1 s.
        m_link->holdPolling(true);
        m_startDelay->start(1000);
        break;
    case Question::AcknowledgeResult:
        afterResult();
        break;
    case Question::RestoreSettings:
        if (!yes) {
            TX_LOG(QStringLiteral("Saved settings not restored (%1 differ); the snapshot stays in %2")
                       .arg(m_offered.size())
                       .arg(m_snapshotFile));
            conclude(Outcome::RestoreDeclined, QString(), true);
            return;
        }
        restore();
        break;
    }
}

void FirmwareTransaction::procStartDelay()
{
    // The timer is stopped before emitImageWanted so that procImageChosen, which rejects a call
    // while the delay is active, accepts the chosen file.
    m_startDelay->stop();
    // An abandon() during the delay has moved the phase on; the pending start is then dropped.
    if (m_phase != Phase::Preparing)
        return;
    if (m_image.isEmpty()) {
        emit imageWanted();
        return;
    }
    prepareAndDownload(m_image);
}

void FirmwareTransaction::procImageChosen(const QString& path)
{
    // A path chosen outside Preparing, or before the delay has run out, is ignored.
    if (m_phase != Phase::Preparing || m_startDelay->isActive())
        return;
    prepareAndDownload(path);
}

void FirmwareTransaction::prepareAndDownload(const QString& imagePath)
{
    m_image = imagePath;
    if (imagePath.isEmpty()) {
        // No image: the unit is not sent into its boot loader with nothing to load.
        m_link->holdPolling(false);
        conclude(Outcome::NotStarted, QString(), true);
        return;
    }

    qDebug() << "ID_STM_PROG will be sent";
    m_stage = std::make_unique<DfuSuffixStage>();
    // On failure the unit has not been touched: polling resumes and the link stays up.
    if (!m_stage->prepare(imagePath)) {
        const QString why = m_stage->errorText();
        emit lampChanged(Lamp::Red);
        setStatus(why);
        TX_LOG(QStringLiteral("Firmware image not prepared: ") + why);
        m_stage.reset();
        m_link->holdPolling(false);
        conclude(Outcome::ImageRefused, why, true);
        return;
    }

    emit lampChanged(Lamp::Yellow);
    // The snapshot goes to its file before the unit is sent away, while it is sure to be the
    // unit's own settings.
    writeSnapshot();

    // Marks that the backup belongs to a unit that has not yet returned; start() keeps it for the
    // next try while this stays set.
    m_snapshotAwaitsReturn = bool(m_snapshot);
    if (m_link->isConnected()) {
        m_link->sendBootLoaderCommand();
        qDebug() << "ID_STM_PROG sent";
    } else {
        // It would reach the next unit that connects; a unit already in its
        // boot loader is still loaded.
        TX_LOG(QStringLiteral("No live link: boot loader command not sent"));
    }

    m_worker = std::make_unique<fwdlthread>();
    m_worker->setTimings(m_pollMs, m_settleMs, m_limitMs);
    // The worker takes the timings and tool environment as they stand now; later setWorkerTimings
    // calls affect only the next download.
    m_worker->setToolEnvironment(m_toolEnvironment);
    qDebug() << "pFwdlThread created";
    connect(m_worker.get(), &fwdlthread::sigPrintf, this, &FirmwareTransaction::procDfuOutput);
    connect(m_worker.get(), &fwdlthread::sigProgress, this, &FirmwareTransaction::downloadProgress);
    connect(m_worker.get(), &fwdlthread::sigDownloadFinished, this, &FirmwareTransaction::procDownloadFinished);
    // The worker loads the prepared copy from the stage, not the file the operator chose.
    m_worker->setImageFile(m_stage->preparedPath().toUtf8());
    setPhase(Phase::Downloading);
    setStatus(tr("Downloading...please wait until finished."));
    // The phase is Downloading before the worker starts, so downloadRunning() can turn true as
    // soon as the thread runs.
    m_link->downloadStarted();
    m_worker->start();
    qDebug() << "pFwdlThread started";
}

void FirmwareTransaction::writeSnapshot()
{
    // Written once per snapshot: a kept snapshot already has its file, and a failed write leaves
    // the name empty so the next download tries again.
    if (!m_snapshot || !m_snapshotFile.isEmpty())
        return;
    const SnapshotWrite written = SnapshotFile::write(*m_snapshot);
    TX_LOG(written.logText);
    m_snapshotFile = written.status == SnapshotWrite::Status::Written ? written.fileName : QString();
}

void FirmwareTransaction::procBootLoaderMode()
{
    // The boot-loader notice from the window is only meaningful to a worker; before the first
    // download it is dropped.
    if (m_worker)
        m_worker->procBootloadermode();
}

// The tool's output is kept in its files; the verdict comes with its end.
void FirmwareTransaction::procDfuOutput(QByteArray output)
{
    qDebug("dfu-util wrote %d bytes", int(output.size()));
}

void FirmwareTransaction::procDownloadFinished(DownloadVerdict verdict, QString detail)
{
    // A worker that ends after abandon() or end() finds the phase changed and its verdict is
    // ignored.
    if (m_phase != Phase::Downloading)
        return;
    m_verdict = verdict;
    m_link->downloadEnded();
    // The unit went to its boot loader; only the transaction connects to it
    // again, so the watchdog must not start the retries meanwhile.
    m_link->takeOffline();
    if (!detail.isEmpty())
        TX_LOG(detail);
    QString stage;
    // Confirmed and SentUnconfirmed both show green; only a failure carries stage text, which the
    // result box shows as its detail.
    if (verdict.outcome == DownloadOutcome::Confirmed) {
        emit lampChanged(Lamp::Green);
        setStatus(tr("Finished successful!"));
    } else if (verdict.outcome == DownloadOutcome::SentUnconfirmed) {
        emit lampChanged(Lamp::Green);
        setStatus(tr("Image sent; the unit will be checked when it returns."));
        TX_LOG(QStringLiteral("Firmware image sent; dfu-util complained only after completion: ") + verdict.evidence);
    } else {
        stage = DfuVerdict::stageText(verdict.failedStage);
        emit lampChanged(Lamp::Red);
        setStatus(tr("Download failed!"), stage);
        TX_LOG(QStringLiteral("Firmware download failed: ") + stage +
               (verdict.evidence.isEmpty() ? QString() : QStringLiteral(" (") + verdict.evidence + QLatin1Char(')')));
    }
    m_asked = Question::AcknowledgeResult;
    m_awaitingAnswer = true;
    // Nothing goes on until the operator acknowledges; afterResult then decides by the stored
    // verdict.
    emit question(Question::AcknowledgeResult, stage);
}

void FirmwareTransaction::afterResult()
{
    m_link->holdPolling(false);
    // A sent image, even an unconfirmed one, is judged by the unit's return; a failed one ends
    // with the link left down.
    if (m_verdict.imageSent()) {
        waitForUnitReturn();
        return;
    }
    conclude(Outcome::DownloadFailed, DfuVerdict::stageText(m_verdict.failedStage), false);
}

// The unit leaves for its boot loader and comes back as a new serial port.
// Only the transaction reconnects; a time-out elsewhere still waits for Connect.
void FirmwareTransaction::waitForUnitReturn()
{
    // The link is taken offline again so that its own state does not try the port while the step
    // timer polls for it.
    m_link->takeOffline();
    setPhase(Phase::WaitingForUnit);
    m_clock.start();
    m_deadlineMs = m_returnLimitMs;
    emit lampChanged(Lamp::Yellow);
    setStatus(tr("Waiting for the unit to return..."));
    TX_LOG(QStringLiteral("Waiting for the unit to return after the firmware download"));
    m_step->start();
}

// One tick of the transaction's own clock: the snapshot's wait, the look for
// the returning port and the limits of the later steps.
void FirmwareTransaction::procStep()
{
    // Checked once per tick, before the phase's own test, so a reply and a time-out in the same
    // tick favour the reply in WaitingForUnit.
    const bool expired = m_clock.elapsed() >= m_deadlineMs;
    switch (m_phase) {
    case Phase::TakingSnapshot:
        if (expired)
            continueAfterSnapshot(false);
        break;
    case Phase::WaitingForUnit:
        // Each tick tries the port once; success resets the clock, so the unit gets the full reply
        // limit to answer.
        if (m_link->reconnect()) {
            TX_LOG(QStringLiteral("The unit is back on its port after the firmware download"));
            setPhase(Phase::CheckingUnit);
            m_versionSeen = false;
            m_imageSeen = false;
            m_clock.start();
            m_deadlineMs = m_replyLimitMs;
            setStatus(tr("Checking the unit..."));
        } else if (expired) {
            fail(Outcome::UnitDidNotReturn, tr("The unit did not return after the download."),
                 QStringLiteral("The unit's port did not return within %1 s after the firmware download")
                     .arg(m_returnLimitMs / 1000));
        }
        break;
    case Phase::CheckingUnit:
        if (expired)
            fail(Outcome::UnitDidNotAnswer, tr("The unit did not answer after the download."),
                 QStringLiteral("The unit returned but did not report its version and settings"));
        break;
    case Phase::Restoring:
        if (expired) {
            // Concluding is set first so that a late parameter image cannot call finishRestore
            // after this ending.
            setPhase(Phase::Concluding);
            TX_LOG(QStringLiteral("Restore of the saved settings not confirmed by the unit"));
            conclude(Outcome::RestoreNotConfirmed,
                     tr("The saved settings could not be written back: the unit did not confirm them."), true);
        }
        break;
    default:
        // The phases without a deadline need no ticks; the timer stops itself and is started again
        // by the next phase that has one.
        m_step->stop();
        break;
    }
}

void FirmwareTransaction::procUnitReply(MsgU_t msg)
{
    const bool image = isParamImage(msg);
    switch (m_phase) {
    case Phase::TakingSnapshot:
        if (image)
            continueAfterSnapshot(true);
        break;
    case Phase::CheckingUnit:
        if (msg.type == ID_VERSION)
            m_versionSeen = true;
        if (image)
            m_imageSeen = true;
        // Version and parameter image may arrive in either order; the check runs when both have
        // been seen.
        if (m_versionSeen && m_imageSeen)
            checkReturnedUnit();
        break;
    case Phase::Restoring:
        // The link reads the image again after the last acknowledgement.
        if (image && m_link->writesAcknowledged())
            finishRestore();
        break;
    default:
        break;
    }
}

void FirmwareTransaction::checkReturnedUnit()
{
    // Questions below may run an event loop; replies meanwhile must not
    // start this check again.
    setPhase(Phase::Concluding);
    m_snapshotAwaitsReturn = false;
    const QString versionAfter = m_link->firmwareVersionText();
    // Both versions are logged but not compared; a returned unit that answers counts as a success
    // whatever version it reports.
    TX_LOG(QStringLiteral("Firmware version before the download: %1, after: %2")
               .arg(m_versionBefore.isEmpty() ? QStringLiteral("unknown") : m_versionBefore, versionAfter));
    emit lampChanged(Lamp::Green);
    setStatus(tr("Finished successful!"));
    // Without a backup there is nothing to offer, and the live link is kept.
    if (!m_snapshot) {
        conclude(Outcome::Done, QString(), true);
        return;
    }
    offerRestore();
}

void FirmwareTransaction::offerRestore()
{
    // Only differing parameters are offered; the list is kept so the restore writes exactly what
    // the operator was shown.
    m_offered = differences(m_snapshot->params, m_link->deviceParams());
    if (m_offered.isEmpty()) {
        TX_LOG(QStringLiteral("The unit's settings equal those saved before the download"));
        conclude(Outcome::Done, QString(), true);
        return;
    }
    QStringList lines;
    for (const ParameterDifference& d : qAsConst(m_offered))
        lines << tr("%1: now %2, saved %3").arg(d.name, d.currentText, d.snapshotText);
    m_asked = Question::RestoreSettings;
    m_awaitingAnswer = true;
    // Each line names a parameter with its current and saved value, for example "Gain: now 1,
    // saved 4".
    emit question(Question::RestoreSettings, lines.join(QLatin1Char('\n')));
}

void FirmwareTransaction::restore()
{
    // Compared with the image the question was made from, not one that came meanwhile.
    QList<int> ids;
    for (const ParameterDifference& d : qAsConst(m_offered))
        ids << d.identifier;
    TX_LOG(QStringLiteral("Restoring %1 saved settings").arg(ids.size()));
    // The deadline starts before the writes go out, so the reply limit covers the writes and their
    // acknowledgement together.
    setPhase(Phase::Restoring);
    m_clock.start();
    m_deadlineMs = m_replyLimitMs;
    setStatus(tr("Restoring the saved settings..."));
    m_step->start();
    // Only the offered identifiers are written, with their values from the snapshot.
    m_link->writeParams(ids, m_snapshot->params);
}

void FirmwareTransaction::finishRestore()
{
    setPhase(Phase::Concluding);
    // Verified against the parameter image read after the writes; any identifier still listed is
    // reported with the snapshot file so it can be set by hand.
    const QList<int> still = verifyRestore(m_snapshot->params, m_link->deviceParams());
    if (still.isEmpty()) {
        TX_LOG(QStringLiteral("Saved settings restored and verified"));
        setStatus(tr("Finished successful! Settings restored."));
        conclude(Outcome::Restored, tr("The saved settings were restored and verified."), true);
        return;
    }
    QStringList ids;
    for (int id : still)
        ids << QString::number(id);
    TX_LOG(QStringLiteral("Restore not verified: parameters %1 differ from the snapshot %2")
               .arg(ids.join(QStringLiteral(", ")), m_snapshotFile));
    setStatus(tr("Settings not restored completely."));
    conclude(Outcome::RestoreNotVerified,
             tr("Saved settings not restored: %1. The unit reports other values; the snapshot is in %2.")
                 .arg(ids.join(QStringLiteral(", ")), m_snapshotFile),
             true);
}

// Used only after the download, once the unit has left: keepLink is false, so the link is left
// down.
void FirmwareTransaction::fail(Outcome outcome, const QString& status, const QString& why)
{
    emit lampChanged(Lamp::Red);
    setStatus(status);
    TX_LOG(why);
    conclude(outcome, status, false);
}

void FirmwareTransaction::abandon()
{
    // An Idle transaction has nothing to end, so a second abandon() does nothing.
    if (m_phase == Phase::Idle)
        return;
    m_awaitingAnswer = false;
    m_startDelay->stop();
    // The stop is requested here, and end() waits for the worker to finish.
    if (m_worker)
        m_worker->requestStop();
    conclude(Outcome::Abandoned, QString(), false);
}

void FirmwareTransaction::conclude(Outcome outcome, const QString& message, bool keepLink)
{
    m_outcome = outcome;
    // finished is emitted before end(), so its handlers run while the phase is still the old one;
    // phaseChanged(Idle) follows after the clean-up.
    emit finished(outcome, message);
    end(keepLink);
}

// The unit reboots: the link is closed and shown down, so the operator can
// connect again. keepLink leaves a live link alone (a transaction that ended
// before the unit left, or after it returned).
void FirmwareTransaction::end(bool keepLink)
{
    m_step->stop();
    m_phase = Phase::Idle;
    m_link->downloadEnded();
    // end() does not return until the worker has finished, so no sigDownloadFinished from it can
    // be pending when the phase is Idle.
    if (m_worker)
        m_worker->wait();
    m_stage.reset();
    if (!keepLink)
        m_link->leaveDown();
    // Emitted last, after the worker has been waited for and the link is settled, so whatever
    // unlocks on Idle finds no download left.
    emit phaseChanged(Phase::Idle);
}
