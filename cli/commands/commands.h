#ifndef CLI_COMMANDS_H
#define CLI_COMMANDS_H

// Entry points of the commands, one file each; the table lists them.

#include <QStringList>

class CliContext;

int runPorts(CliContext& context, QStringList args);
int runInfo(CliContext& context, QStringList args);
int runStatus(CliContext& context, QStringList args);
// Whether the status arguments ask for a picture (a QApplication then).
bool statusNeedsWidgets(const QStringList& args);
int runParams(CliContext& context, QStringList args);
int runCalibrateKnob(CliContext& context, QStringList args);
int runFirmware(CliContext& context, QStringList args);
int runReport(CliContext& context, QStringList args);

#endif
