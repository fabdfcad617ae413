// calibrate-knob: the knob calibration as a terminal dialogue. The live
// reading and the prompts come from the page's own rules (KnobCalibration);
// Enter takes a sample as the page's Sample button does and sends the same
// command; the verdict is the page's OK/No for each end stop.
#include "cli/commands/commands.h"
#include "cli/context.h"
#include "cli/exitstatus.h"
#include "cli/unitlink.h"
#include "app/sessionlog.h"
#include "console/calibration.h"
#include "protocol/vcommanagerthread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {

// Gives tr() a translation context of its own for this command's texts; it holds nothing.
struct CliKnob {
    Q_DECLARE_TR_FUNCTIONS(CliKnob)
};

// The page's indicator after a sample: OK or No.
std::optional<bool> verdictOf(const std::optional<QString>& indicator)
{
    // An absent indicator, or any style other than OK and No, gives no verdict; the callers'
    // value_or(false) later counts that as out of range.
    if (indicator == QLatin1String(STYLE_INDICATOR_OK))
        return true;
    if (indicator == QLatin1String(STYLE_INDICATOR_NO))
        return false;
    return std::nullopt;
}

} // namespace

// Arguments, password and connection are checked in that order, each failure returning its status
// at once; the dialogue then runs in a local event loop fed by status records and standard input.
int runCalibrateKnob(CliContext& context, QStringList args)
{
    CliOutput& out = context.out();
    if (!args.isEmpty()) {
        out.fail(CliKnob::tr("calibrate-knob takes no arguments."));
        return ExitUsage;
    }
    if (const int status = context.requirePassword(PasswordKind::Protected))
        return status;
    if (const int status = context.connectUnit())
        return status;
    UnitLink& unit = context.unit();

    KnobCalibration calibration;
    // The first call, with true, opens the dialogue before any status arrives; every Enter later
    // calls onButton with false.
    calibration.onButton(true);
    CLI_LOG(context, QStringLiteral("Knob calibration started"));
    out.note(CliKnob::tr("Turn the knob to its clockwise end stop (MIN) and press Enter; then to the "
                         "anticlockwise end stop (MAX) and press Enter. q and Enter stop."));

    // Redrawing in place needs a terminal on standard error and no quiet mode; otherwise a note is
    // written only when the state text changes.
    const bool live = ::isatty(STDERR_FILENO) == 1 && !out.quiet();
    QString shown;
    std::optional<bool> minOk;
    std::optional<bool> maxOk;
    bool finished = false;
    QEventLoop loop;

    QObject::connect(&unit, &UnitLink::statusReceived, &loop, [&](const StatusRecord& record) {
        const KnobCalibration::Display d = calibration.onStatus(record.pot());
        // The MIN verdict is taken once, when the state first stands at CALIB_WAIT_MAX; if that
        // display carries no verdict, minOk stays empty and the next record tries again.
        if (!minOk && calibration.state() == CALIB_WAIT_MAX)
            minOk = verdictOf(d.minIndicator);
        // A return to CALIB_IDLE ends the dialogue with the MAX verdict; finished keeps a later
        // record, arriving before the loop has quit, from taking it again.
        if (calibration.state() == CALIB_IDLE && !finished) {
            maxOk = verdictOf(d.maxIndicator);
            finished = true;
            loop.quit();
            return;
        }
        const QString text = CliKnob::tr("Knob %1  %2").arg(d.knobValue, 4).arg(d.stateText);
        if (live) {
            // Padding to 60 columns blanks whatever a longer previous line left after the carriage
            // return.
            std::fprintf(stderr, "\r%-60s", text.toLocal8Bit().constData());
            std::fflush(stderr);
        } else if (d.stateText != shown) {
            out.note(text);
        }
        shown = d.stateText;
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &loop, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // End of input, a read error or a chunk beginning with q disables the notifier, so it
        // stops firing on a closed input; before CALIB_FINISHED the loop ends with finished still
        // false, while at CALIB_FINISHED it runs on until the status handler delivers the verdict.
        if (n <= 0 || QByteArray(buffer, int(n)).trimmed().toLower().startsWith('q')) {
            input.setEnabled(false);
            // After the MAX sample only the verdict is awaited.
            if (calibration.state() != CALIB_FINISHED)
                loop.quit();
            return;
        }
        // Each newline in the chunk counts as one press, so two Enters read together take both
        // samples.
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] != '\n')
                continue;
            // The state before the press tells which sample was taken, since onButton moves it on:
            // from CALIB_WAIT_MIN the MIN sample is reported, from any other state the MAX.
            const calib_state_t before = calibration.state();
            // Only a press that onButton accepts queues the calibration command; presses it
            // refuses send nothing.
            if (calibration.onButton(false)) {
                unit.manager()->QueueMessage(makeCalibrationCommand());
                const int sample = before == CALIB_WAIT_MIN ? calibration.minSample() : calibration.maxSample();
                if (live)
                    std::fputc('\n', stderr);
                out.note(before == CALIB_WAIT_MIN ? CliKnob::tr("MIN sampled at %1.").arg(sample)
                                                  : CliKnob::tr("MAX sampled at %1.").arg(sample));
                CLI_LOG(context, QStringLiteral("Knob calibration sample %1 sent at reading %2")
                                     .arg(before == CALIB_WAIT_MIN ? QStringLiteral("MIN") : QStringLiteral("MAX"))
                                     .arg(sample));
            }
        }
    });
    // Losing the unit ends the loop too; afterwards isLost is tested before finished, so it wins
    // over an unfinished dialogue.
    QObject::connect(&unit, &UnitLink::unitLost, &loop, &QEventLoop::quit);
    loop.exec();
    if (live)
        std::fputc('\n', stderr);

    // The result is filled on every path out of the loop, failures included; a missing verdict is
    // written as false.
    QJsonObject& doc = out.result();
    doc.insert(QStringLiteral("min-sample"), calibration.minSample());
    doc.insert(QStringLiteral("max-sample"), calibration.maxSample());
    doc.insert(QStringLiteral("min-ok"), minOk.value_or(false));
    doc.insert(QStringLiteral("max-ok"), maxOk.value_or(false));
    doc.insert(QStringLiteral("completed"), finished);
    if (unit.isLost())
        return context.unitFailure(CliKnob::tr("The calibration did not finish."), ExitNoUnit);
    if (!finished) {
        CLI_LOG(context, QStringLiteral("Knob calibration abandoned"));
        out.fail(CliKnob::tr("The calibration was stopped before both samples were taken."));
        return ExitRefused;
    }
    const bool ok = minOk.value_or(false) && maxOk.value_or(false);
    CLI_LOG(context, QStringLiteral("Knob calibration finished: MIN %1 %2, MAX %3 %4")
                         .arg(calibration.minSample())
                         .arg(minOk.value_or(false) ? QStringLiteral("OK") : QStringLiteral("out of range"))
                         .arg(calibration.maxSample())
                         .arg(maxOk.value_or(false) ? QStringLiteral("OK") : QStringLiteral("out of range")));
    const QString verdict = CliKnob::tr("MIN %1: %2; MAX %3: %4.")
                                .arg(calibration.minSample())
                                .arg(minOk.value_or(false) ? CliKnob::tr("in range") : CliKnob::tr("out of range"))
                                .arg(calibration.maxSample())
                                .arg(maxOk.value_or(false) ? CliKnob::tr("in range") : CliKnob::tr("out of range"));
    if (!ok) {
        out.fail(CliKnob::tr("Calibration failed: %1 Repeat it with the knob against its end stops.").arg(verdict));
        return ExitRefused;
    }
    out.line(CliKnob::tr("Calibration done: %1").arg(verdict));
    return ExitDone;
}
