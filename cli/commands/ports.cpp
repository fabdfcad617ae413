// ports: the serial ports, their stable names, and which is a controller.
#include "cli/commands/commands.h"
#include "cli/context.h"
#include "cli/exitstatus.h"
#include "cli/portlisting.h"
#include "settings/settingsmanager.h"

#include <QCoreApplication>
#include <QJsonArray>

namespace {

struct CliPorts {
    Q_DECLARE_TR_FUNCTIONS(CliPorts)
};

QString hex4(quint16 value)
{
    // Base 16 with zero padding to four digits, in lower case: 0x1a2 becomes "01a2".
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0'));
}

} // namespace

int runPorts(CliContext& context, QStringList args)
{
    if (!args.isEmpty()) {
        context.out().fail(CliPorts::tr("ports takes no arguments."));
        return ExitUsage;
    }
    // The stored connection setting, empty by default. listPorts uses it to mark the configured
    // entry, and it is reported even if no port matches it.
    const QString stored =
        context.settings().GetValue(QStringLiteral("VCom"), QStringLiteral("Connection"), QString());
    // Only local port facts and by-id links are read; the unit is never connected.
    const QList<PortEntry> ports = listPorts(systemPortFacts(), readByIdLinks(), stored);
    QJsonArray list;
    for (const PortEntry& p : ports) {
        QJsonObject o;
        o.insert(QStringLiteral("device"), p.facts.device);
        o.insert(QStringLiteral("by-id"), p.byId);
        // Ports without a USB identity get an empty string rather than a zero pair.
        o.insert(QStringLiteral("usb-id"),
                 p.facts.hasIdentity ? hex4(p.facts.vendor) + QLatin1Char(':') + hex4(p.facts.product) : QString());
        o.insert(QStringLiteral("manufacturer"), p.facts.manufacturer);
        o.insert(QStringLiteral("description"), p.facts.description);
        o.insert(QStringLiteral("serial-number"), p.facts.serialNumber);
        o.insert(QStringLiteral("controller"), p.controller);
        o.insert(QStringLiteral("configured"), p.configured);
        list.append(o);

        QStringList marks;
        if (p.controller)
            marks << CliPorts::tr("controller");
        if (p.configured)
            marks << CliPorts::tr("stored port");
        // A line reads like "ttyUSB0  1234:abcd  BY-ID  [controller, stored port]". Each optional
        // part is left out when absent.
        QString line = p.facts.device;
        if (p.facts.hasIdentity)
            line += QStringLiteral("  ") + hex4(p.facts.vendor) + QLatin1Char(':') + hex4(p.facts.product);
        if (!p.byId.isEmpty())
            line += QStringLiteral("  ") + p.byId;
        if (!marks.isEmpty())
            line += QStringLiteral("  [") + marks.join(QStringLiteral(", ")) + QLatin1Char(']');
        context.out().line(line);
    }
    context.out().result().insert(QStringLiteral("ports"), list);
    context.out().result().insert(QStringLiteral("stored-port"), stored);
    // Finding no ports is still ExitDone, with only a note.
    if (ports.isEmpty())
        context.out().note(CliPorts::tr("No serial ports found."));
    return ExitDone;
}
