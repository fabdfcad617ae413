/*
 * Implements the info command. It refuses any argument and connects to the unit. It then reports
 * the firmware version, hardware revision and RS232 identifier twice: as fields of the JSON result
 * and as aligned text lines. The port is left empty when the link is offline, which is also
 * reported as "simulated".
 */
#include "cli/commands/commands.h"
#include "cli/context.h"
#include "cli/exitstatus.h"
#include "cli/unitlink.h"

#include <QCoreApplication>

namespace {

struct CliInfo {
    Q_DECLARE_TR_FUNCTIONS(CliInfo)
};

} // namespace

int runInfo(CliContext& context, QStringList args)
{
    if (!args.isEmpty()) {
        context.out().fail(CliInfo::tr("info takes no arguments."));
        return ExitUsage;
    }
    // connectUnit returns zero on success; any non-zero status is handed straight back as the
    // command's exit status.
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

    context.out().line(CliInfo::tr("Firmware version:   %1").arg(version));
    context.out().line(CliInfo::tr("Hardware revision:  %1").arg(revision));
    context.out().line(CliInfo::tr("RS232 identifier:   %1").arg(rs232.isEmpty() ? CliInfo::tr("(none)") : rs232));
    return ExitDone;
}
