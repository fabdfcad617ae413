// params: show the unit's parameters, and the entry to the other sub-commands.
#include "cli/commands/commands.h"
#include "cli/commands/paramscommon.h"
#include "cli/context.h"
#include "cli/exitstatus.h"
#include "cli/parameterentry.h"
#include "cli/unitlink.h"
#include "app/sessionlog.h"
#include "protocol/vcommanagerthread.h"

#include <QCoreApplication>
#include <QJsonArray>

namespace {

// Gives tr() the translation context CliParams. Each params source file declares its own copy
// inside an anonymous namespace, so all of them share one context without clashing when linked.
struct CliParams {
    Q_DECLARE_TR_FUNCTIONS(CliParams)
};

} // namespace

QJsonObject parameterJson(const ParameterInfo& info, uint32_t value)
{
    QJsonObject o;
    o.insert(QStringLiteral("identifier"), info.identifier);
    o.insert(QStringLiteral("name"), QLatin1String(info.name));
    // Widened to qint64 so the whole unsigned 32-bit range survives as a JSON number.
    o.insert(QStringLiteral("value"), qint64(value));
    o.insert(QStringLiteral("unit"), QLatin1String(info.unit));
    o.insert(QStringLiteral("text"), parameterValueText(info, value));
    // Only parameters with named values get a "catalogue" entry; plain numbers leave it out.
    if (info.naming != ValueNaming::Number)
        o.insert(QStringLiteral("catalogue"), parameterValueName(info, value));
    o.insert(QStringLiteral("writable"), info.writable);
    return o;
}

QString parameterLine(const ParameterInfo& info, uint32_t value)
{
    // Width 2 right-aligns the identifier, so 7 becomes " 7". The negative widths -20 and -22
    // left-align key and name with space padding. Value texts therefore line up as long as keys
    // and names fit those widths.
    return QStringLiteral("%1  %2 %3 %4")
        .arg(info.identifier, 2)
        .arg(QLatin1String(info.key), -20)
        .arg(QLatin1String(info.name), -22)
        .arg(parameterValueText(info, value));
}

QJsonObject differenceJson(const ParameterDifference& d)
{
    QJsonObject o;
    o.insert(QStringLiteral("identifier"), d.identifier);
    o.insert(QStringLiteral("key"), d.key);
    o.insert(QStringLiteral("name"), d.name);
    o.insert(QStringLiteral("file"), d.snapshotText);
    o.insert(QStringLiteral("unit"), d.currentText);
    return o;
}

bool touchesProtectedPage(const QList<int>& identifiers)
{
    // Stops at the first protected identifier; an empty list gives false.
    for (int id : identifiers) {
        if (isProtectedParameter(id))
            return true;
    }
    return false;
}

int writeAndReadBack(CliContext& context, const QList<int>& identifiers, const param_t& image, param_t* readBack)
{
    UnitLink& unit = context.unit();
    // The target is counted from the acknowledgements already seen. For example, 10 seen and 3
    // identifiers means waiting until the count reaches 13.
    const int acks = unit.writeAcknowledgements() + identifiers.size();
    unit.manager()->SendParamsToDevice(identifiers, image);
    // The timeout grows with the number of writes: 3 identifiers allow 5000 + 3000 = 8000 ms.
    if (!unit.waitFor([&] { return unit.writeAcknowledgements() >= acks; }, 5000 + 1000 * identifiers.size()))
        return context.unitFailure(CliParams::tr("The unit did not acknowledge every write."), ExitRefused);
    // The image count is noted before the read is queued, so only an image that arrives after this
    // request ends the wait, not one already held.
    const int images = unit.paramImageCount();
    unit.manager()->QueueMessage(makeParamRead());
    if (!unit.waitFor([&] { return unit.paramImageCount() > images; }, 5000))
        return context.unitFailure(CliParams::tr("The unit did not report its parameters after the writes."), ExitRefused);
    *readBack = unit.params();
    return ExitDone;
}

ParameterSnapshot unitSnapshot(CliContext& context)
{
    const UnitLink& unit = context.unit();
    ParameterSnapshot snapshot;
    snapshot.taken = QDateTime::currentDateTime();
    snapshot.firmwareVersion = unit.versionText();
    snapshot.hardwareRevision = unit.status().hardwareRevision();
    snapshot.rs232Id = unit.status().rs232IdText();
    snapshot.params = unit.params();
    return snapshot;
}

int runParamsShow(CliContext& context, QStringList args)
{
    if (!args.isEmpty()) {
        context.out().fail(CliParams::tr("params show takes no arguments."));
        return ExitUsage;
    }
    if (const int status = context.connectUnit())
        return status;
    const param_t& params = context.unit().params();
    QJsonObject all;
    // Text lines follow the parameter table order, while the JSON object is keyed by each
    // parameter's key.
    for (const ParameterInfo& info : parameterTable()) {
        const uint32_t value = parameterValue(params, info);
        all.insert(QLatin1String(info.key), parameterJson(info, value));
        context.out().line(parameterLine(info, value));
    }
    context.out().result().insert(QStringLiteral("parameters"), all);
    return ExitDone;
}

int runParams(CliContext& context, QStringList args)
{
    // takeFirst removes the sub-command, so each handler sees only its own arguments. No arguments
    // at all give an empty sub and the "needs" message.
    const QString sub = args.isEmpty() ? QString() : args.takeFirst();
    if (sub == QLatin1String("show"))
        return runParamsShow(context, args);
    if (sub == QLatin1String("set"))
        return runParamsSet(context, args);
    if (sub == QLatin1String("save"))
        return runParamsSave(context, args);
    if (sub == QLatin1String("restore"))
        return runParamsRestore(context, args);
    if (sub == QLatin1String("diff"))
        return runParamsDiff(context, args);
    context.out().fail(sub.isEmpty() ? CliParams::tr("params needs show, set, save, restore or diff.")
                                     : CliParams::tr("Unknown params command %1.").arg(sub));
    return ExitUsage;
}
