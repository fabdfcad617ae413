// params save, restore and diff: the unit against a snapshot file.
#include "cli/commands/paramscommon.h"
#include "cli/context.h"
#include "cli/exitstatus.h"
#include "cli/options.h"
#include "cli/unitlink.h"
#include "app/sessionlog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QSaveFile>

namespace {

struct CliParams {
    Q_DECLARE_TR_FUNCTIONS(CliParams)
};

// The one FILE argument; empty (after a message) when the line is wrong.
QString fileArgument(CliContext& context, QStringList& args, const char* command)
{
    // Every "--" is dropped, so a FILE starting with a dash can follow it. Exactly one non-empty
    // argument must remain. The empty return value is how callers detect failure and map it to
    // ExitUsage.
    args.removeAll(QStringLiteral("--"));
    if (args.size() != 1 || args.first().isEmpty()) {
        context.out().fail(CliParams::tr("params %1 needs one FILE.").arg(QLatin1String(command)));
        return QString();
    }
    return context.operatorPath(args.first());
}

// ExitDone with the snapshot, or ExitFileError after a message.
int readSnapshot(CliContext& context, const QString& path, ParameterSnapshot* snapshot)
{
    // A parse without a snapshot carries errorText, which is shown beside the path.
    const SnapshotParse parse = SnapshotFile::read(path);
    if (!parse.snapshot) {
        context.out().fail(CliParams::tr("Cannot read %1: %2").arg(path, parse.errorText));
        return ExitFileError;
    }
    *snapshot = *parse.snapshot;
    return ExitDone;
}

} // namespace

// Arguments are checked before connecting, so a wrong line never opens the link.
int runParamsSave(CliContext& context, QStringList args)
{
    const QString path = fileArgument(context, args, "save");
    if (path.isEmpty())
        return ExitUsage;
    if (const int status = context.connectUnit())
        return status;
    const ParameterSnapshot snapshot = unitSnapshot(context);
    QString written;
    // An existing directory lets SnapshotFile::write pick the file name, and the reported path
    // joins the directory with result.fileName. Any other path is written through QSaveFile to a
    // temporary file and renamed on commit, so an existing file is replaced only after a complete
    // write.
    if (QFileInfo(path).isDir()) {
        const SnapshotWrite result = SnapshotFile::write(snapshot, path);
        CLI_LOG(context, result.logText);
        if (result.status != SnapshotWrite::Status::Written) {
            context.out().fail(CliParams::tr("Cannot write a snapshot into %1.").arg(path));
            return ExitFileError;
        }
        written = QFileInfo(path + QLatin1Char('/') + result.fileName).filePath();
    } else {
        QSaveFile file(path);
        // Short-circuits in order: open, write (negative means error), commit. errorString then
        // describes whichever step failed.
        if (!file.open(QIODevice::WriteOnly) || file.write(SnapshotFile::serialise(snapshot)) < 0 || !file.commit()) {
            context.out().fail(CliParams::tr("Cannot write %1: %2").arg(path, file.errorString()));
            return ExitFileError;
        }
        written = path;
        CLI_LOG(context, QStringLiteral("Parameter snapshot written to ") + QFileInfo(path).fileName());
    }
    context.out().result().insert(QStringLiteral("file"), written);
    context.out().result().insert(QStringLiteral("firmware-version"), snapshot.firmwareVersion);
    context.out().line(CliParams::tr("Snapshot written to %1").arg(written));
    return ExitDone;
}

// The snapshot is read before connecting, so an unreadable file fails with ExitFileError without
// touching the unit.
int runParamsDiff(CliContext& context, QStringList args)
{
    const QString path = fileArgument(context, args, "diff");
    if (path.isEmpty())
        return ExitUsage;
    ParameterSnapshot snapshot;
    if (const int status = readSnapshot(context, path, &snapshot))
        return status;
    if (const int status = context.connectUnit())
        return status;
    // The file's image is the first argument, matching the "file" then "unit" order of the output.
    const QList<ParameterDifference> diffs = differences(snapshot.params, context.unit().params());
    QJsonArray list;
    for (const ParameterDifference& d : diffs) {
        list.append(differenceJson(d));
        context.out().line(QStringLiteral("%1: file %2, unit %3").arg(d.key, d.snapshotText, d.currentText));
    }
    context.out().result().insert(QStringLiteral("file"), path);
    context.out().result().insert(QStringLiteral("equal"), diffs.isEmpty());
    context.out().result().insert(QStringLiteral("differences"), list);
    if (diffs.isEmpty()) {
        context.out().note(CliParams::tr("The unit equals %1.").arg(path));
        return ExitDone;
    }
    // Differences exit with ExitRefused, so a script can test equality by exit status alone.
    context.out().note(CliParams::tr("%n parameter(s) differ from the file.", nullptr, diffs.size()));
    return ExitRefused;
}

int runParamsRestore(CliContext& context, QStringList args)
{
    // The switch is taken before fileArgument, so "--dry-run" is not counted as the FILE.
    const bool dryRun = takeSwitch(args, QStringLiteral("--dry-run"));
    const QString path = fileArgument(context, args, "restore");
    if (path.isEmpty())
        return ExitUsage;
    ParameterSnapshot snapshot;
    if (const int status = readSnapshot(context, path, &snapshot))
        return status;
    if (const int status = context.connectUnit())
        return status;

    const param_t current = context.unit().params();
    const QList<ParameterDifference> diffs = differences(snapshot.params, current);
    // The listed differences and the identifiers actually written come from separate calls on the
    // same two images.
    const QList<int> writes = restoreIdentifiers(snapshot.params, current);
    QJsonArray list;
    for (const ParameterDifference& d : diffs) {
        list.append(differenceJson(d));
        // Shows the unit's current text, then the snapshot's, the direction a restore moves; diff
        // prints them the other way round.
        context.out().line(QStringLiteral("%1: %2 -> %3").arg(d.key, d.currentText, d.snapshotText));
    }
    QJsonObject& doc = context.out().result();
    doc.insert(QStringLiteral("file"), path);
    doc.insert(QStringLiteral("dry-run"), dryRun);
    // "written" lists the differences even in a dry run, where nothing is sent.
    doc.insert(QStringLiteral("written"), list);
    // A dry run or an already-equal unit returns before the password check, so neither asks for a
    // password. "verified" is true only when there was nothing to write.
    if (dryRun || writes.isEmpty()) {
        doc.insert(QStringLiteral("verified"), writes.isEmpty());
        if (writes.isEmpty())
            context.out().note(CliParams::tr("The unit already equals %1; nothing written.").arg(path));
        else
            context.out().note(CliParams::tr("Dry run: nothing written."));
        return ExitDone;
    }
    if (touchesProtectedPage(writes)) {
        if (const int status = context.requirePassword(PasswordKind::Protected))
            return status;
    }
    CLI_LOG(context, QStringLiteral("Restoring %1 parameters from ").arg(writes.size()) + QFileInfo(path).fileName());
    param_t readBack;
    // The whole snapshot image is passed, but only the identifiers in writes are sent.
    if (const int status = writeAndReadBack(context, writes, snapshot.params, &readBack))
        return status;
    // verifyRestore returns the identifiers whose read-back value still differs from the snapshot.
    const QList<int> still = verifyRestore(snapshot.params, readBack);
    doc.insert(QStringLiteral("verified"), still.isEmpty());
    if (!still.isEmpty()) {
        QStringList keys;
        for (int id : still)
            keys << QLatin1String(parameterByIdentifier(id)->key);
        CLI_LOG(context, QStringLiteral("Restore not verified: ") + keys.join(QStringLiteral(", ")));
        context.out().fail(CliParams::tr("The unit did not keep: %1.").arg(keys.join(QStringLiteral(", "))));
        return ExitRefused;
    }
    CLI_LOG(context, QStringLiteral("Parameters restored and verified"));
    return ExitDone;
}
