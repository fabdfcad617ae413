// firmware IMAGE [--yes]: the window's firmware transaction on a terminal.
// The same FirmwareTransaction runs it; this file only shows what it reports
// and answers its questions (--yes answers them all with yes). Offline, the
// simulated controller goes through its boot loader with the real dfu-util
// (OfflineBootLoader), so the command behaves as against a unit on a port.
#include "cli/commands/commands.h"
#include "cli/context.h"
#include "cli/exitstatus.h"
#include "cli/firmwareexit.h"
#include "cli/options.h"
#include "firmware/firmwaretransaction.h"
#include "firmware/serialunitlink.h"
#include "settings/settingsmanager.h"
#include "sim/offlinebootloader.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// Gives tr() a translation context of its own for this command's texts; it holds nothing.
struct CliFirmware {
    Q_DECLARE_TR_FUNCTIONS(CliFirmware)
};

// Milliseconds allowed, after the link opens, for the unit to report itself; running past them is
// only noted, not fatal.
constexpr int kUnitReportMs = 10000;
// Character cells of the terminal progress bar between its brackets.
constexpr int kBarWidth = 30;

// Runs the event loop until `done` holds or `ms` pass.
bool waitUntil(const std::function<bool()>& done, int ms)
{
    // A 20 ms poll quits the loop once done holds and a single shot quits it after ms; the result
    // is done() read once more, so the caller tells a met condition from a timeout.
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    // With the loop as context, the pending single shot is dropped along with the loop when the
    // condition ends it first.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    check.start(20);
    // An already met condition returns without entering the loop, saving one 20 ms poll.
    if (!done())
        loop.exec();
    return done();
}

// A yes/no question on standard error, the answer read from standard input;
// end of input is the default.
bool askYesNo(const QString& prompt, bool defaultYes)
{
    std::fprintf(stderr, "%s %s ", qPrintable(prompt), defaultYes ? "[Y/n]" : "[y/N]");
    std::fflush(stderr);
    QByteArray line;
    // Characters are read up to a newline or end of input; only y or yes, in any case and spacing,
    // is yes, an empty answer is the default and anything else is no: " Yes" gives yes, "ok" gives
    // no even when the default is yes.
    for (int c = std::fgetc(stdin); c != EOF && c != '\n'; c = std::fgetc(stdin))
        line.append(char(c));
    const QByteArray word = line.trimmed().toLower();
    if (word.isEmpty())
        return defaultYes;
    return word == "y" || word == "yes";
}

// dfu-util's progress: a bar redrawn in place on a terminal, a plain line
// every tenth otherwise.
class ProgressView
{
public:
    ProgressView(bool terminal, bool quiet) : onTerminal(terminal), silent(quiet) {}

    void show(int percent)
    {
        if (silent || percent < 0)
            return;
        if (onTerminal) {
            // Integer division: 47% fills 47 × 30 / 100 = 14 cells with # and leaves 16 blank.
            const int filled = percent * kBarWidth / 100;
            std::fprintf(stderr, "\r%s [%s%s] %3d%%", qPrintable(CliFirmware::tr("Download")),
                         QByteArray(filled, '#').constData(), QByteArray(kBarWidth - filled, ' ').constData(), percent);
            std::fflush(stderr);
            // Marks a line left without its newline, for close to end.
            barOpen = true;
        } else if (percent / 10 > lastTenth) {
            lastTenth = percent / 10;
            std::fprintf(stderr, "%s\n", qPrintable(CliFirmware::tr("Download: %1%").arg(percent)));
        }
    }
    // Ends a bar line before anything else is written.
    void close()
    {
        if (barOpen)
            std::fputc('\n', stderr);
        barOpen = false;
    }

private:
    bool onTerminal;
    bool silent;
    bool barOpen = false;
    int lastTenth = -1;
};

// Keys for the outcome field of the result; a value outside the switch gives unknown.
const char* outcomeKey(FirmwareTransaction::Outcome outcome)
{
    switch (outcome) {
    case FirmwareTransaction::Outcome::NotStarted: return "not-started";
    case FirmwareTransaction::Outcome::ImageRefused: return "image-refused";
    case FirmwareTransaction::Outcome::DownloadFailed: return "download-failed";
    case FirmwareTransaction::Outcome::Abandoned: return "abandoned";
    case FirmwareTransaction::Outcome::UnitDidNotReturn: return "unit-did-not-return";
    case FirmwareTransaction::Outcome::UnitDidNotAnswer: return "unit-did-not-answer";
    case FirmwareTransaction::Outcome::Done: return "done";
    case FirmwareTransaction::Outcome::RestoreDeclined: return "restore-declined";
    case FirmwareTransaction::Outcome::Restored: return "restored";
    case FirmwareTransaction::Outcome::RestoreNotConfirmed: return "restore-not-confirmed";
    case FirmwareTransaction::Outcome::RestoreNotVerified: return "restore-not-verified";
    }
    return "unknown";
}

} // namespace

int runFirmware(CliContext& context, QStringList args)
{
    // --yes is taken out first; an unknown option, or anything but exactly one non-empty operand
    // once -- is dropped, is a usage error.
    const bool yes = takeSwitch(args, QStringLiteral("--yes"));
    const QString unknown = firstUnknownOption(args);
    args.removeAll(QStringLiteral("--"));
    if (!unknown.isEmpty() || args.size() != 1 || args.first().isEmpty()) {
        context.out().fail(unknown.isEmpty() ? CliFirmware::tr("firmware needs one IMAGE.")
                                             : CliFirmware::tr("Unknown option %1.").arg(unknown));
        return ExitUsage;
    }
    // The resolved path goes into the result and to the transaction, while error messages quote
    // the operand as typed.
    const QString image = context.operatorPath(args.first());
    QFile imageFile(image);
    // The image is opened only to prove it can be read, then closed; this comes before the
    // password prompt, so an unreadable image fails with ExitFileError without asking.
    if (!QFileInfo(image).isFile() || !imageFile.open(QIODevice::ReadOnly)) {
        context.out().fail(CliFirmware::tr("The firmware image %1 cannot be read.").arg(args.first()));
        return ExitFileError;
    }
    imageFile.close();
    if (const int status = context.requirePassword(PasswordKind::Firmware))
        return status;
    const bool offline = context.settings().IsOffline();
    const QString port = offline ? QString() : context.portName();
    QString standIn;
    if (offline) {
        const QString programDir = QCoreApplication::applicationDirPath();
        standIn = OfflineBootLoader::findStandIn(programDir);
        if (standIn.isEmpty()) {
            context.out().fail(CliFirmware::tr("The simulated controller's boot loader is missing: no "
                                               "libusb-1.0.so.0 in %1.")
                                   .arg(OfflineBootLoader::standInFolders(programDir).join(QStringLiteral(", "))));
            return ExitNoUnit;
        }
    } else if (port.isEmpty()) {
        context.out().fail(CliFirmware::tr("No port: give --port PATH, or choose a port in the window's settings."));
        return ExitNoUnit;
    }
    const QString simulated = CliFirmware::tr("the simulated controller");

    CliOutput& out = context.out();
    const bool quiet = out.quiet();
    // The confirmation defaults to no and comes before anything is opened; --yes skips it, and a
    // refusal exits with ExitRefused.
    if (!yes && !askYesNo(CliFirmware::tr("Download %1 to %2? It restarts with factory settings; "
                                          "its settings are saved first and offered back.")
                              .arg(image, offline ? simulated : CliFirmware::tr("the unit on %1").arg(port)),
                          false)) {
        out.fail(CliFirmware::tr("Firmware download not started."));
        return ExitRefused;
    }

    SerialUnitLink link(&context.settings(), port, &context.log());
    std::unique_ptr<OfflineBootLoader> bootLoader;
    if (offline) {
        // Offline, the boot loader starts with the link's offline peer before the link opens; if
        // it cannot start, the command exits with ExitFileError.
        bootLoader = std::make_unique<OfflineBootLoader>(link.offlinePeer(), standIn);
        if (!bootLoader->start()) {
            out.fail(CliFirmware::tr("The simulated controller's boot loader cannot start: %1.")
                         .arg(bootLoader->errorString()));
            return ExitFileError;
        }
    }
    // Short-circuiting skips the wait when open fails; a unit that never reports is only noted,
    // but unitAtStart later feeds the exit status.
    const bool unitAtStart = link.open() && waitUntil([&] { return link.unitReported(); }, kUnitReportMs);
    if (!unitAtStart)
        out.note(CliFirmware::tr("No unit answers on %1%2; one waiting in its boot loader can still be loaded.")
                     .arg(offline ? simulated : port, link.openError().isEmpty() ? QString() : QStringLiteral(" (") +
                                                                                       link.openError() + QLatin1Char(')')));

    FirmwareTransaction transaction(&link, &context.log());
    // Only offline does the transaction get the boot loader's tool environment.
    if (bootLoader)
        transaction.setToolEnvironment(bootLoader->toolEnvironment());
    QObject::connect(&link, &SerialUnitLink::reply, &transaction, &FirmwareTransaction::procUnitReply);
    QObject::connect(&link, &SerialUnitLink::bootLoaderModeDue, &transaction, &FirmwareTransaction::procBootLoaderMode);

    ProgressView progress(::isatty(STDERR_FILENO) == 1, quiet);
    // Each handler uses the transaction as context, so none runs after it is gone.
    QObject::connect(&transaction, &FirmwareTransaction::downloadProgress, &transaction,
                     [&](int percent) { progress.show(percent); });
    QString lastStatus;
    QObject::connect(&transaction, &FirmwareTransaction::statusChanged, &transaction,
                     [&](const QString& text, const QString& detail) {
                         // Empty and repeated status texts are dropped, so a status sent again
                         // yields one note; the bar is ended first so the note gets its own line.
                         if (text.isEmpty() || text == lastStatus)
                             return;
                         lastStatus = text;
                         progress.close();
                         out.note(detail.isEmpty() ? text : text + QLatin1Char(' ') + detail);
                     });
    QObject::connect(
        &transaction, &FirmwareTransaction::question, &transaction,
        [&](FirmwareTransaction::Question question, const QString& detail) {
            // Any open bar line is ended before a question or note is written.
            progress.close();
            switch (question) {
            // Without --yes the missing-backup question defaults to no; with it, the answer is yes
            // and a note says so.
            case FirmwareTransaction::Question::GoOnWithoutBackup: {
                const QString text = CliFirmware::tr("The unit's settings could not be read, so no backup of them can "
                                                     "be made. Download without a backup?");
                if (yes)
                    out.note(text + QLatin1Char(' ') + CliFirmware::tr("Yes (--yes)."));
                transaction.answer(question, yes || askYesNo(text, false));
                return;
            }
            // The result is always acknowledged at once; a non-empty detail only adds the note
            // about dfu-util's output files.
            case FirmwareTransaction::Question::AcknowledgeResult:
                if (!detail.isEmpty())
                    out.note(CliFirmware::tr("dfu-util's output is in stdout_download.txt and stderr_download.txt."));
                transaction.answer(question, true);
                return;
            // The saved settings are listed one per indented line before asking; unlike the backup
            // question, this one defaults to yes.
            case FirmwareTransaction::Question::RestoreSettings: {
                out.note(CliFirmware::tr("The unit now has factory settings; saved before the download:"));
                for (const QString& line : detail.split(QLatin1Char('\n')))
                    out.note(QStringLiteral("  ") + line);
                const QString text = CliFirmware::tr("Restore the settings saved before the download?");
                if (yes)
                    out.note(text + QLatin1Char(' ') + CliFirmware::tr("Yes (--yes)."));
                transaction.answer(question, yes || askYesNo(text, true));
                return;
            }
            }
        });
    QString lastWord;
    // The finished message is kept for the failure text below.
    QObject::connect(&transaction, &FirmwareTransaction::finished, &transaction,
                     [&](FirmwareTransaction::Outcome, const QString& message) { lastWord = message; });

    // Read before the transaction starts, for the result's version-before and the success line.
    const QString versionBefore = link.firmwareVersionText();
    transaction.start(image);
    // The bound is 24 hours, 86,400,000 ms, which still fits an int; the wait ends as soon as
    // running() turns false, polled every 20 ms.
    waitUntil([&] { return !transaction.running(); }, 24 * 3600 * 1000);
    progress.close();

    const FirmwareTransaction::Outcome outcome = transaction.lastOutcome();
    const DownloadVerdict verdict = transaction.lastVerdict();
    // The exit status comes from the outcome, the stage a failed download stopped at, and whether
    // a unit answered at start.
    const int status = firmwareExitStatus(outcome, verdict.failedStage, unitAtStart);
    QJsonObject& result = out.result();
    result.insert(QStringLiteral("image"), image);
    result.insert(QStringLiteral("port"), port);
    result.insert(QStringLiteral("outcome"), QLatin1String(outcomeKey(outcome)));
    result.insert(QStringLiteral("snapshot"), transaction.snapshotFile());
    result.insert(QStringLiteral("version-before"), versionBefore);
    // An unconnected link leaves version-after empty; failed-stage is written only for a failed
    // download.
    result.insert(QStringLiteral("version-after"), link.isConnected() ? link.firmwareVersionText() : QString());
    if (outcome == FirmwareTransaction::Outcome::DownloadFailed)
        result.insert(QStringLiteral("failed-stage"), DfuVerdict::stageText(verdict.failedStage));
    QJsonArray restored;
    // Restored keys are listed only for the Restored outcome; every other outcome writes an empty
    // array.
    if (outcome == FirmwareTransaction::Outcome::Restored)
        for (const ParameterDifference& d : transaction.differencesOffered())
            restored.append(d.key);
    result.insert(QStringLiteral("restored"), restored);

    // NotStarted and DownloadFailed get their own wording; any other failure shows the finished
    // message, or the last status if that message was empty.
    if (status != ExitDone) {
        if (outcome == FirmwareTransaction::Outcome::NotStarted)
            out.fail(CliFirmware::tr("Firmware download not started: no backup of the unit's settings."));
        else if (outcome == FirmwareTransaction::Outcome::DownloadFailed)
            out.fail(CliFirmware::tr("Download failed: %1").arg(lastWord));
        else
            out.fail(lastWord.isEmpty() ? lastStatus : lastWord);
        return status;
    }
    // An empty earlier version prints as unknown.
    out.line(CliFirmware::tr("Firmware loaded: %1, was %2.")
                 .arg(link.firmwareVersionText(), versionBefore.isEmpty() ? CliFirmware::tr("unknown") : versionBefore));
    // One more line by outcome: the restored keys, the snapshot file when restoring was declined,
    // or a warning when no snapshot was made.
    if (outcome == FirmwareTransaction::Outcome::Restored)
        out.line(CliFirmware::tr("Settings restored and verified: %1.")
                     .arg(QVariant(restored.toVariantList()).toStringList().join(QStringLiteral(", "))));
    else if (outcome == FirmwareTransaction::Outcome::RestoreDeclined)
        out.line(CliFirmware::tr("Saved settings not restored; they are in %1.").arg(transaction.snapshotFile()));
    else if (!transaction.hasSnapshot())
        out.line(CliFirmware::tr("No backup was made: the unit has factory settings."));
    return status;
}
