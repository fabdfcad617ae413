/*
 * Turns the way a firmware transaction ended into one exit status, using whether the unit answered
 * at the start to tell a missing unit from a refusal.
 */
#include "cli/firmwareexit.h"

#include "cli/exitstatus.h"

int firmwareExitStatus(FirmwareTransaction::Outcome outcome, DownloadStage failedStage, bool unitAnsweredAtStart)
{
    using Outcome = FirmwareTransaction::Outcome;
    switch (outcome) {
    case Outcome::Done:
    case Outcome::Restored:
    case Outcome::RestoreDeclined:
        return ExitDone;
    case Outcome::UnitDidNotReturn:
    case Outcome::UnitDidNotAnswer:
        return ExitNoUnit;
    case Outcome::NotStarted:
        return unitAnsweredAtStart ? ExitRefused : ExitNoUnit;
    case Outcome::DownloadFailed:
        // For example, no answer at the start together with BootLoaderNotFound gives 2, while the
        // same stage after an answer gives 3.
        return !unitAnsweredAtStart && failedStage == DownloadStage::BootLoaderNotFound ? ExitNoUnit : ExitRefused;
    case Outcome::ImageRefused:
    case Outcome::Abandoned:
    case Outcome::RestoreNotConfirmed:
    case Outcome::RestoreNotVerified:
        break;
    }
    return ExitRefused;
}
