#include "cli/commands/commands.h"
#include "cli/context.h"
#include "cli/exitstatus.h"

#include <QCoreApplication>

int runFirmware(CliContext& context, QStringList args)
{
    Q_UNUSED(args);
    context.out().fail(QCoreApplication::translate("CliCommand", "This command is not built yet."));
    return ExitUsage;
}
