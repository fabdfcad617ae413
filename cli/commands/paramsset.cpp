// params set: entries checked as the pages check them, nothing written when
// one is refused; otherwise one write per changed value, read back, verified.
#include "cli/commands/paramscommon.h"
#include "cli/context.h"
#include "cli/exitstatus.h"
#include "cli/parameterentry.h"
#include "cli/unitlink.h"
#include "app/sessionlog.h"

#include <QCoreApplication>
#include <QJsonArray>

namespace {

struct CliParams {
    Q_DECLARE_TR_FUNCTIONS(CliParams)
};

} // namespace

// Checks run in order: no entries, unknown names, refused values, then the password for protected
// parameters. All of them run before connectUnit, so a bad command line never reaches the unit.
int runParamsSet(CliContext& context, QStringList args)
{
    CliOutput& out = context.out();
    if (args.isEmpty()) {
        out.fail(CliParams::tr("params set needs NAME=VALUE entries."));
        return ExitUsage;
    }
    const AssignmentParse parse = parseAssignments(args);
    if (!parse.unknown.isEmpty()) {
        out.fail(CliParams::tr("No such parameter: %1.").arg(parse.unknown.join(QStringLiteral(", "))));
        return ExitUsage;
    }
    // Refused values exit with ExitRefused rather than ExitUsage, and are logged, even though
    // nothing was sent.
    if (!parse.refused.isEmpty()) {
        CLI_LOG(context, QStringLiteral("Parameter entries refused, nothing written: ") +
                             parse.refused.join(QStringLiteral(" ")));
        out.fail(CliParams::tr("Nothing written: %1").arg(parse.refused.join(QLatin1Char(' '))));
        return ExitRefused;
    }
    QList<int> named;
    for (const ParameterAssignment& a : parse.assignments)
        named << a.info->identifier;
    // The password is asked for whenever a named parameter is protected, even if its value turns
    // out to equal the unit's and nothing is written.
    if (touchesProtectedPage(named)) {
        if (const int status = context.requirePassword(PasswordKind::Protected))
            return status;
    }
    if (const int status = context.connectUnit())
        return status;

    // Copied before any write, so it stays the "from" side of each change. plannedWrites fills
    // image with the wanted values and returns only the identifiers that need writing.
    const param_t before = context.unit().params();
    param_t image;
    const QList<int> writes = plannedWrites(parse.assignments, before, &image);
    // Starts equal to before, so it still holds the unit's values when there is nothing to write.
    param_t after = before;
    if (!writes.isEmpty()) {
        QStringList values;
        for (int id : writes)
            values << QStringLiteral("%1 = %2").arg(id).arg(parameterValue(image, *parameterByIdentifier(id)));
        CLI_LOG(context, QStringLiteral("Writing parameters from the command line: ") + values.join(QStringLiteral(", ")));
        if (const int status = writeAndReadBack(context, writes, image, &after))
            return status;
    }

    QJsonArray changed;
    QStringList notKept;
    for (int id : writes) {
        const ParameterInfo& info = *parameterByIdentifier(id);
        const uint32_t from = parameterValue(before, info);
        const uint32_t to = parameterValue(after, info);
        const uint32_t wanted = parameterValue(image, info);
        // Verification compares the read-back value with the wanted value in image, not with
        // before. A wanted 12 read back as 10 adds "KEY is 10, not 12" in value text.
        if (to != wanted)
            notKept << CliParams::tr("%1 is %2, not %3").arg(QLatin1String(info.key), parameterValueText(info, to),
                                                  parameterValueText(info, wanted));
        QJsonObject o;
        o.insert(QStringLiteral("key"), QLatin1String(info.key));
        o.insert(QStringLiteral("identifier"), id);
        o.insert(QStringLiteral("from"), qint64(from));
        o.insert(QStringLiteral("to"), qint64(to));
        o.insert(QStringLiteral("from-text"), parameterValueText(info, from));
        o.insert(QStringLiteral("to-text"), parameterValueText(info, to));
        changed.append(o);
        out.line(QStringLiteral("%1: %2 -> %3").arg(QLatin1String(info.key), parameterValueText(info, from),
                                                    parameterValueText(info, to)));
    }
    out.result().insert(QStringLiteral("changed"), changed);
    // Also true when nothing was written, since notKept is then empty.
    out.result().insert(QStringLiteral("verified"), notKept.isEmpty());
    if (!notKept.isEmpty()) {
        CLI_LOG(context, QStringLiteral("Parameter verification failed: ") + notKept.join(QStringLiteral("; ")));
        out.fail(CliParams::tr("The unit did not keep every value: %1.").arg(notKept.join(QStringLiteral("; "))));
        return ExitRefused;
    }
    // Reaching here with no writes means every entry already matched the unit.
    if (writes.isEmpty())
        out.note(CliParams::tr("The unit already holds these values; nothing written."));
    else
        CLI_LOG(context, QStringLiteral("Parameters written and verified"));
    return ExitDone;
}
