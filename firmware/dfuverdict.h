#ifndef DFUVERDICT_H
#define DFUVERDICT_H

// What one dfu-util run did to the unit, read from how it ended and what it
// printed. A boot loader that takes the whole image and then leaves the bus
// (or re-enumerates on reset) makes dfu-util fail after the fact; such a run
// sent the image, and only the unit's return can tell whether it took.

#include "firmware/toolrun.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QString>

enum class DownloadOutcome {
    Confirmed,        // dfu-util ended by itself with code 0
    SentUnconfirmed,  // every block went out, but the only error came after completion,
                      // or the device dfu-util took named another identity
    Failed,
};

enum class DownloadStage {
    None,
    ToolNotStarted,
    ToolTimedOut,
    ToolStopped,
    ToolCrashed,
    BootLoaderNotFound,  // no DFU device with our identity
    Transfer,            // the transfer broke off or the boot loader stopped answering
    Refused,             // the boot loader reported an error status (e.g. cannot write)
    Completion,          // the image went out but its end was not taken
    Unknown,
};

struct DownloadVerdict {
    DownloadOutcome outcome = DownloadOutcome::Failed;
    DownloadStage failedStage = DownloadStage::Unknown;
    // The line of dfu-util's output that decided a failure, if one did.
    QString evidence;

    bool imageSent() const { return outcome != DownloadOutcome::Failed; }
};

Q_DECLARE_METATYPE(DownloadVerdict)

class DfuVerdict {
    Q_DECLARE_TR_FUNCTIONS(DfuVerdict)

public:
    static DownloadVerdict judge(const ToolRun& run);
    // One sentence for the operator: which stage failed and what it means.
    static QString stageText(DownloadStage stage);
};

#endif
