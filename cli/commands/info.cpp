#include "cli/commands/commands.h"
#include "cli/context.h"
#include "cli/exitstatus.h"
#include "cli/unitlink.h"

#include <QCoreApplication>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("CliInfo", text);
}

} // namespace

int runInfo(CliContext& context, QStringList args)
{
    if (!args.isEmpty()) {
        context.out().fail(tr("info takes no arguments."));
        return ExitUsage;
    }
    if (const int status = context.connectUnit())
        return status;
    const UnitLink& unit = context.unit();
    const QString version = unit.versionText();
    const int revision = unit.status().hardwareRevision();
    const QString rs232 = unit.status().rs232IdText();

    QJsonObject& doc = context.out().result();
    doc.insert(QStringLiteral("port"), unit.offline() ? QString() : unit.portName());
    doc.insert(QStringLiteral("simulated"), unit.offline());
    doc.insert(QStringLiteral("firmware-version"), version);
    doc.insert(QStringLiteral("hardware-revision"), revision);
    doc.insert(QStringLiteral("rs232-id"), rs232);

    context.out().line(tr("Firmware version:   %1").arg(version));
    context.out().line(tr("Hardware revision:  %1").arg(revision));
    context.out().line(tr("RS232 identifier:   %1").arg(rs232.isEmpty() ? tr("(none)") : rs232));
    return ExitDone;
}
