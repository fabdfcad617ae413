#ifndef CLI_FIRMWAREEXIT_H
#define CLI_FIRMWAREEXIT_H

// The exit status of a firmware transaction, from how it ended. No unit (2)
// is a unit that never answered and whose boot loader was not found either,
// or one that did not come back; anything the unit or the operator refused,
// and every failed download or verification, is 3.

#include "firmware/dfuverdict.h"
#include "firmware/firmwaretransaction.h"

int firmwareExitStatus(FirmwareTransaction::Outcome outcome, DownloadStage failedStage, bool unitAnsweredAtStart);

#endif
