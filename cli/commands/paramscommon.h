#ifndef CLI_PARAMSCOMMON_H
#define CLI_PARAMSCOMMON_H

// What the params sub-commands share: a parameter as JSON and text, and the
// write-acknowledge-read-back step.

#include "console/parametertable.h"
#include "console/snapshotfile.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>

class CliContext;

// {"identifier", "name", "value" (raw), "unit", "text", "catalogue" (named values only), "writable"}
QJsonObject parameterJson(const ParameterInfo& info, uint32_t value);
// "46  sleep-delay  Sleep Delay  12 sec" with aligned columns.
QString parameterLine(const ParameterInfo& info, uint32_t value);
QJsonObject differenceJson(const ParameterDifference& difference);

// Sends one write per identifier, waits for every acknowledgement, then
// reads the image back into *readBack. ExitDone, or the failure given to out().
int writeAndReadBack(CliContext& context, const QList<int>& identifiers, const param_t& image, param_t* readBack);

// The unit's image and identity now, as a snapshot.
ParameterSnapshot unitSnapshot(CliContext& context);

// Whether any of the identifiers is on the protected page.
bool touchesProtectedPage(const QList<int>& identifiers);

int runParamsShow(CliContext& context, QStringList args);
int runParamsSet(CliContext& context, QStringList args);
int runParamsSave(CliContext& context, QStringList args);
int runParamsRestore(CliContext& context, QStringList args);
int runParamsDiff(CliContext& context, QStringList args);

#endif
