/*
 * Classifies a finished dfu-util run as a DownloadVerdict: an outcome, the failed stage and the
 * output piece that shows it. judge first checks how the process ended. On exit code zero it
 * checks only whether another device answered. On a non-zero code it scans standard error and
 * output in a fixed order, and the first rule that matches decides. stageText gives the operator
 * text for each stage.
 */
#include "firmware/dfuverdict.h"

#include "firmware/dfusuffix.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>

namespace {

// dfu-util 0.11's words. Its progress bar ends its pieces with carriage
// returns, so output is read in pieces split at either line end.
const char kCompletion[] = "Download done.";
const char kDeviceId[] = "Device ID ";
const char kComplaint[] = "dfu-util: ";
// Complaints that come only after the last block and its end were taken.
const char* const kAfterCompletion[] = {
    "unable to read DFU status after completion",
    "error resetting after download",
    "can't detach",
    "Lost device after RESET?",
};
const char kNotFound[] = "No DFU capable USB device available";
const char kRefusedBlock[] = " failed!";
const char kCompletionPacket[] = "Error sending completion packet";

QStringList pieces(const QByteArray& bytes)
{
    QStringList out;
    // Splits at every carriage return or newline, trims each piece and drops blank ones, so
    // "45%\r\rDownload done.\n" gives two pieces.
    for (const QString& piece : QString::fromUtf8(bytes).split(QRegularExpression(QStringLiteral("[\r\n]")))) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            out << trimmed;
    }
    return out;
}

bool isAfterCompletion(const QString& line)
{
    // A substring match anywhere in the piece, against any of the four phrases.
    for (const char* phrase : kAfterCompletion)
        if (line.contains(QLatin1String(phrase)))
            return true;
    return false;
}

// "DFU state(10) = dfuERROR, status(3) = ..." with a status other than OK.
bool reportsErrorStatus(const QString& line)
{
    static const QRegularExpression status(QStringLiteral("status\\((\\d+)\\)"));
    const QRegularExpressionMatch m = status.match(line);
    // Only the first "status(N)" in the piece is read. "status(0)" and a piece without one both
    // give false.
    return m.hasMatch() && m.captured(1).toInt() != 0;
}

DownloadVerdict verdict(DownloadOutcome outcome, DownloadStage stage, const QString& evidence = QString())
{
    DownloadVerdict v;
    v.outcome = outcome;
    v.failedStage = stage;
    v.evidence = evidence;
    return v;
}

DownloadVerdict failed(DownloadStage stage, const QString& evidence = QString())
{
    return verdict(DownloadOutcome::Failed, stage, evidence);
}

} // namespace

DownloadVerdict DfuVerdict::judge(const ToolRun& run)
{
    // The start error becomes the evidence shown with this stage.
    if (!run.started)
        return failed(DownloadStage::ToolNotStarted, run.startError);
    if (run.stopped)
        return failed(DownloadStage::ToolStopped);
    if (run.timedOut)
        return failed(DownloadStage::ToolTimedOut);
    if (!run.exitedNormally)
        return failed(DownloadStage::ToolCrashed);

    const QStringList out = pieces(run.standardOutput);
    const QStringList err = pieces(run.standardError);

    // "-d" also takes any device already in DFU mode, whatever its identity
    // (a boot loader may well enumerate under its chip maker's). Only the
    // unit's return can then tell whether it was the unit.
    const QString expectedId = QStringLiteral("%1%2:%3")
                                   .arg(QLatin1String(kDeviceId))
                                   .arg(QUORVEL_DFU_VENDOR, 4, 16, QLatin1Char('0'))
                                   .arg(QUORVEL_DFU_PRODUCT, 4, 16, QLatin1Char('0'));
    QString otherDevice;
    // The comparison ignores case, so upper-case hex in the output still matches. When several
    // pieces name other devices, the last one is kept.
    for (const QString& line : out)
        if (line.startsWith(QLatin1String(kDeviceId)) && line.compare(expectedId, Qt::CaseInsensitive) != 0)
            otherDevice = line;

    // Exit code zero is Confirmed only when no other identity was seen. Otherwise the image went
    // to some device, so the result is unconfirmed.
    if (run.exitCode == 0)
        return otherDevice.isEmpty() ? verdict(DownloadOutcome::Confirmed, DownloadStage::None)
                                     : verdict(DownloadOutcome::SentUnconfirmed, DownloadStage::None, otherDevice);

    // Order matters: a missing device is reported before any refusal, and a refusal before a
    // broken transfer.
    for (const QString& line : err)
        if (line.contains(QLatin1String(kNotFound)))
            return failed(DownloadStage::BootLoaderNotFound, line);
    for (const QString& line : out)
        if (line.endsWith(QLatin1String(kRefusedBlock)) || reportsErrorStatus(line))
            return failed(DownloadStage::Refused, line);
    // contains needs a piece exactly equal to "Download done." after trimming. The evidence is the
    // last error piece, or empty when there is none.
    if (!out.contains(QLatin1String(kCompletion)))
        return failed(DownloadStage::Transfer, err.isEmpty() ? QString() : err.last());

    // Every block went out. Sent, unconfirmed, only when every complaint is
    // one that comes after completion; anything else stays a failure.
    QString lastComplaint;
    for (const QString& line : err) {
        // This test comes before the prefix test, so the packet error counts even without the
        // "dfu-util: " prefix.
        if (line.contains(QLatin1String(kCompletionPacket)))
            return failed(DownloadStage::Completion, line);
        // Error pieces without the prefix are not complaints and are passed over.
        if (!line.startsWith(QLatin1String(kComplaint)))
            continue;
        if (!isAfterCompletion(line))
            return failed(DownloadStage::Unknown, line);
        lastComplaint = line;
    }
    // With no complaint at all, the non-zero exit code itself becomes the evidence.
    return verdict(DownloadOutcome::SentUnconfirmed, DownloadStage::None,
                   lastComplaint.isEmpty() ? QStringLiteral("exit code %1 after completion").arg(run.exitCode)
                                           : lastComplaint);
}

QString DfuVerdict::stageText(DownloadStage stage)
{
    switch (stage) {
    case DownloadStage::None:
        return QString();
    case DownloadStage::ToolNotStarted:
        return tr("dfu-util could not be started: check that the dfu-util package is installed.");
    case DownloadStage::ToolTimedOut:
        return tr("dfu-util did not finish in time and was stopped; the unit may be left in its boot loader.");
    case DownloadStage::ToolStopped:
        return tr("The download was stopped before it ended; the unit may be left in its boot loader.");
    case DownloadStage::ToolCrashed:
        return tr("dfu-util ended abnormally during the download.");
    case DownloadStage::BootLoaderNotFound:
        return tr("The unit's boot loader was not found on USB: nothing was written.");
    case DownloadStage::Transfer:
        return tr("The transfer to the boot loader broke off: the image was not written completely.");
    case DownloadStage::Refused:
        return tr("The boot loader refused the image (it reported an error while writing).");
    case DownloadStage::Completion:
        return tr("The image was sent, but the boot loader did not take its end.");
    case DownloadStage::Unknown:
        return tr("dfu-util reported an error that the tool does not know.");
    }
    // Reached only for a value outside the enumerators.
    return QString();
}
