// report: a service report archive of what a technician is asked for: the
// session logs, the settings without passwords, the unit's info and
// parameters, dfu-util's last output and the machine's facts.
#include "cli/commands/commands.h"
#include "cli/commands/paramscommon.h"
#include "cli/context.h"
#include "cli/exitstatus.h"
#include "cli/portlisting.h"
#include "cli/reportcontents.h"
#include "cli/unitlink.h"
#include "app/sessionlog.h"
#include "settings/settingsmanager.h"
#include "quorvel_version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

namespace {

struct CliReport {
    Q_DECLARE_TR_FUNCTIONS(CliReport)
};

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // True only when the file opens and every byte is written; a short write counts as failure.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Installed package versions, as dpkg knows them; empty where it does not.
QString packageVersions()
{
    QProcess dpkg;
    dpkg.start(QStringLiteral("dpkg-query"),
               {QStringLiteral("-W"), QStringLiteral("-f=${Package} ${Version}\\n"), QStringLiteral("quorvel-gui"),
                QStringLiteral("dfu-util"), QStringLiteral("libqt5core5a"), QStringLiteral("libqwt-qt5-6"),
                QStringLiteral("libusb-0.1-4")});
    // After 10 s without finishing, the list is given up as empty. Otherwise only standard output
    // is kept.
    if (!dpkg.waitForFinished(10000))
        return QString();
    return QString::fromLocal8Bit(dpkg.readAllStandardOutput());
}

QString machineFacts(const QString& storedPort)
{
    QStringList lines;
    lines << QStringLiteral("quorvel-cli: %1").arg(QStringLiteral(QUORVEL_PACKAGE_VERSION));
    lines << QStringLiteral("OS: %1 (%2 %3, %4)")
                 .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion(),
                      QSysInfo::currentCpuArchitecture());
    lines << QStringLiteral("Qt: %1 (built with %2)").arg(QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR));
    lines << QStringLiteral("Packages:");
    const QString packages = packageVersions().trimmed();
    // Each output line is indented by two spaces by splitting on newlines and rejoining.
    lines << (packages.isEmpty() ? QStringLiteral("  (dpkg-query gave none)")
                                 : QStringLiteral("  ") + packages.split(QLatin1Char('\n')).join(QStringLiteral("\n  ")));
    lines << QStringLiteral("Stored port: %1").arg(storedPort);
    lines << QStringLiteral("Serial ports:");
    const QList<PortEntry> ports = listPorts(systemPortFacts(), readByIdLinks(), storedPort);
    if (ports.isEmpty())
        lines << QStringLiteral("  (none)");
    for (const PortEntry& p : ports) {
        // The four-string arg fills %4 to %7 in one pass; %8 and %9 then take the optional marks,
        // which start with their own space.
        lines << QStringLiteral("  %1 usb %2:%3 %4 %5 %6 serial %7%8%9")
                     .arg(p.facts.device)
                     .arg(p.facts.vendor, 4, 16, QLatin1Char('0'))
                     .arg(p.facts.product, 4, 16, QLatin1Char('0'))
                     .arg(p.facts.manufacturer, p.facts.description, p.byId, p.facts.serialNumber)
                     .arg(p.controller ? QStringLiteral(" [controller]") : QString())
                     .arg(p.configured ? QStringLiteral(" [stored]") : QString());
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace

int runReport(CliContext& context, QStringList args)
{
    CliOutput& out = context.out();
    // Every "--" is dropped, leaving zero or one FILE.
    args.removeAll(QStringLiteral("--"));
    if (args.size() > 1) {
        out.fail(CliReport::tr("report takes at most one FILE."));
        return ExitUsage;
    }
    // Without a FILE, the name comes from reportFileName for the current time; either way
    // operatorPath resolves it.
    const QString archive =
        context.operatorPath(args.isEmpty() ? reportFileName(QDateTime::currentDateTime()) : args.first());
    // QTemporaryDir deletes the staging folder when it goes out of scope, so the staged files
    // disappear once tar has packed them.
    QTemporaryDir staging;
    if (!staging.isValid()) {
        out.fail(CliReport::tr("Cannot make a folder for the report: %1").arg(staging.errorString()));
        return ExitFileError;
    }
    // The archive name without ".tar.gz" becomes the single top folder. For example, "x.tar.gz"
    // unpacks into "x".
    const QString folderName = QFileInfo(archive).fileName().remove(QStringLiteral(".tar.gz"));
    QDir folder(staging.path());
    folder.mkdir(folderName);
    folder.cd(folderName);
    QStringList contents;
    bool written = true;
    // writeFile runs before the && test, so later files are still staged after a failure. Once any
    // write fails, written stays false. Names are recorded even for failed writes.
    auto put = [&](const QString& name, const QByteArray& bytes) {
        written = writeFile(folder.filePath(name), bytes) && written;
        contents << name;
    };

    // The unit first, so its session records are in the logs taken below.
    int status = context.connectUnit();
    QJsonObject info;
    // A failed connection does not stop the report; its status is kept and returned at the end.
    if (status == ExitDone) {
        const UnitLink& unit = context.unit();
        info.insert(QStringLiteral("firmware-version"), unit.versionText());
        info.insert(QStringLiteral("hardware-revision"), unit.status().hardwareRevision());
        info.insert(QStringLiteral("rs232-id"), unit.status().rs232IdText());
        info.insert(QStringLiteral("simulated"), unit.offline());
        info.insert(QStringLiteral("port"), unit.offline() ? QString() : unit.portName());
        put(QStringLiteral("info.json"), QJsonDocument(info).toJson());
        put(QStringLiteral("param_snapshot.json"), SnapshotFile::serialise(unitSnapshot(context)));
        context.unit().close();
    } else {
        out.note(CliReport::tr("The report goes on without the unit's info and parameters."));
    }

    const QString storedPort =
        context.settings().GetValue(QStringLiteral("VCom"), QStringLiteral("Connection"), QString());
    context.settings().Sync();
    QFile settingsFile(SettingsManager::SettingsFilePath());
    // An unreadable settings file is simply left out; the Passwords group is removed from the
    // copy.
    if (settingsFile.open(QIODevice::ReadOnly))
        put(QStringLiteral("settings.ini"), withoutIniGroup(settingsFile.readAll(), QStringLiteral("Passwords")));
    put(QStringLiteral("machine.txt"), machineFacts(storedPort).toUtf8());

    // Logged before the logs are copied below, so the report's own session log includes this line.
    CLI_LOG(context, QStringLiteral("Service report written to ") + QFileInfo(archive).fileName());
    const QDir work = QDir::current();
    // Session logs in the working directory plus the dfu output files. Missing or unreadable ones
    // are skipped without failing.
    for (const QString& name : sessionLogNames(work.entryList(QDir::Files)) + dfuOutputNames()) {
        QFile file(work.filePath(name));
        if (file.exists() && file.open(QIODevice::ReadOnly))
            put(name, file.readAll());
    }
    // A staging failure is reported before tar runs, so no partial archive is made.
    if (!written) {
        out.fail(CliReport::tr("Cannot stage the report in %1.").arg(staging.path()));
        return ExitFileError;
    }

    QProcess tar;
    // "-C staging" with only the folder name keeps the staging path out of the archive.
    tar.start(QStringLiteral("tar"), {QStringLiteral("-czf"), archive, QStringLiteral("-C"), staging.path(), folderName});
    // Success needs tar to finish within 60 s, exit normally and return code 0. Otherwise its
    // standard error becomes the message.
    const bool packed = tar.waitForFinished(60000) && tar.exitStatus() == QProcess::NormalExit && tar.exitCode() == 0;
    if (!packed) {
        out.fail(CliReport::tr("Cannot write %1: %2").arg(archive, QString::fromLocal8Bit(tar.readAllStandardError()).trimmed()));
        return ExitFileError;
    }
    contents.sort();
    out.result().insert(QStringLiteral("file"), archive);
    out.result().insert(QStringLiteral("contents"), QJsonArray::fromStringList(contents));
    out.result().insert(QStringLiteral("unit"), status == ExitDone);
    out.line(CliReport::tr("Report written to %1").arg(archive));
    // The archive exists here, yet the exit status is non-zero when the unit could not be reached.
    return status;
}
