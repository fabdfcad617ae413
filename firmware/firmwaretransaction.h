#ifndef FIRMWARETRANSACTION_H
#define FIRMWARETRANSACTION_H

// The whole firmware update of one unit, without a widget: the snapshot of
// its settings, the suffix stage, the boot-loader command, the dfu-util
// worker and its verdict, the wait for the unit's return, the check of what
// it reports, and the restore of the saved settings (only what differs, read
// back and verified). It reports by signals and asks its questions by signal;
// a front end (the window, the command line) shows what it reports and
// answers through answer(). Answers may come at once, from inside the
// question's emission, or later.
//
// One object serves every transaction of a session: the snapshot of a unit
// that left for its boot loader and never returned is kept for the next.

#include "console/snapshotfile.h"
#include "firmware/dfuverdict.h"
#include "link/msgtypes.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>

#include <memory>

class DfuSuffixStage;
class FirmwareUnitLink;
class QTimer;
class SessionLog;
class fwdlthread;

class FirmwareTransaction : public QObject
{
    Q_OBJECT
public:
    enum class Phase {
        Idle,
        TakingSnapshot,
        Preparing,
        Downloading,
        WaitingForUnit,
        CheckingUnit,
        Restoring,
        Concluding,  // a question or the last word is on show; replies change nothing
    };
    Q_ENUM(Phase)

    enum class Question {
        GoOnWithoutBackup,  // the settings could not be read; yes downloads anyway
        AcknowledgeResult,  // the download's verdict is on show; any answer goes on
        RestoreSettings,    // the unit returned with other settings; yes writes the saved ones
    };
    Q_ENUM(Question)

    enum class Lamp { Grey, Yellow, Green, Red };
    Q_ENUM(Lamp)

    enum class Outcome {
        NotStarted,           // no backup and not to go on, or no image chosen
        ImageRefused,         // the suffix stage refused the image
        DownloadFailed,       // the image did not get through
        Abandoned,            // the front end ended it (the window closed)
        UnitDidNotReturn,
        UnitDidNotAnswer,
        Done,                 // the unit returned; nothing to restore or no backup
        RestoreDeclined,
        Restored,             // written, read back and verified
        RestoreNotConfirmed,  // the unit did not acknowledge the writes
        RestoreNotVerified,   // read back with other values
    };
    Q_ENUM(Outcome)

    // `log` may be null; the link must outlive the transaction.
    FirmwareTransaction(FirmwareUnitLink* link, SessionLog* log, QObject* parent = nullptr);
    ~FirmwareTransaction() override;

    // The worker's timings (fwdlthread::setTimings) and the procedure's waits
    // for the snapshot image, the returning port and the unit's replies.
    void setWorkerTimings(int pollMs, int settleMs, int limitMs);
    void setWaits(int snapshotMs, int returnMs, int replyMs);
    // The environment dfu-util runs in (fwdlthread::setToolEnvironment).
    void setToolEnvironment(const QProcessEnvironment& environment) { m_toolEnvironment = environment; }

    // Starts a transaction (Idle only). An empty image is asked for with
    // imageWanted() once polling is held; answer with procImageChosen().
    bool start(const QString& imagePath = QString());
    // Ends a running transaction at once: dfu-util is stopped, the link left down.
    void abandon();

    Phase phase() const { return m_phase; }
    bool running() const { return m_phase != Phase::Idle; }
    // dfu-util (or the wait before it) is running.
    bool downloadRunning() const;
    Outcome lastOutcome() const { return m_outcome; }
    // The verdict of the last download, and its failed stage in words.
    DownloadVerdict lastVerdict() const { return m_verdict; }
    // The snapshot file written for the running or last transaction.
    QString snapshotFile() const { return m_snapshotFile; }
    bool hasSnapshot() const { return bool(m_snapshot); }
    // What the restore question was asked about.
    QList<ParameterDifference> differencesOffered() const { return m_offered; }
    QString versionBefore() const { return m_versionBefore; }
    fwdlthread* worker() const { return m_worker.get(); }
    // Holds polling before the image is chosen and prepared (1 s).
    QTimer* startDelayTimer() const { return m_startDelay; }

public slots:
    void answer(FirmwareTransaction::Question question, bool yes);
    void procImageChosen(const QString& path);
    // Every reply the link took in.
    void procUnitReply(MsgU_t msg);
    // The unit has had time to leave for its boot loader.
    void procBootLoaderMode();

signals:
    void phaseChanged(FirmwareTransaction::Phase phase);
    void lampChanged(FirmwareTransaction::Lamp lamp);
    // The status line, and what explains it (a failed stage), empty when none.
    void statusChanged(const QString& text, const QString& detail);
    void question(FirmwareTransaction::Question question, const QString& detail);
    void imageWanted();
    // dfu-util's own progress, 0..100, as it reports it.
    void downloadProgress(int percent);
    // Each session-log record as written.
    void logged(const QString& text);
    // The last word, before the transaction goes idle: `message` is for the operator.
    void finished(FirmwareTransaction::Outcome outcome, const QString& message);

private slots:
    void procStep();
    void procStartDelay();
    void procDownloadFinished(DownloadVerdict verdict, QString detail);
    void procDfuOutput(QByteArray output);

private:
    void log(const QString& text, int line);
    void setPhase(Phase phase);
    void setStatus(const QString& text, const QString& detail = QString());
    void continueAfterSnapshot(bool haveImage);
    void prepareAndDownload(const QString& imagePath);
    void writeSnapshot();
    void afterResult();
    void waitForUnitReturn();
    void checkReturnedUnit();
    void offerRestore();
    void restore();
    void finishRestore();
    void fail(Outcome outcome, const QString& status, const QString& why);
    void conclude(Outcome outcome, const QString& message, bool keepLink);
    void end(bool keepLink);

    FirmwareUnitLink* m_link;
    SessionLog* m_log;
    Phase m_phase = Phase::Idle;
    Outcome m_outcome = Outcome::NotStarted;
    DownloadVerdict m_verdict;
    QString m_image;
    QTimer* m_startDelay = nullptr;
    QTimer* m_step = nullptr;
    QElapsedTimer m_clock;
    qint64 m_deadlineMs = 0;  // on m_clock
    std::unique_ptr<DfuSuffixStage> m_stage;
    std::unique_ptr<fwdlthread> m_worker;
    std::unique_ptr<ParameterSnapshot> m_snapshot;
    QString m_snapshotFile;
    bool m_snapshotAwaitsReturn = false;  // the unit left with m_snapshot and has not returned
    QString m_versionBefore;
    bool m_versionSeen = false;
    bool m_imageSeen = false;
    QList<ParameterDifference> m_offered;
    Question m_asked = Question::GoOnWithoutBackup;
    bool m_awaitingAnswer = false;
    int m_pollMs = 2000;
    int m_settleMs = 5000;
    int m_limitMs = 5 * 60 * 1000;
    QProcessEnvironment m_toolEnvironment;
    int m_snapshotWaitMs = 4000;
    int m_returnLimitMs = 180000;
    int m_replyLimitMs = 15000;
};

#endif
