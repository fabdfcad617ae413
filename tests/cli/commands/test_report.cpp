// report: the archive holds what a service desk asks for, and no password.

#include "cli/clirunner.h"

#include <QJsonArray>
#include <QtTest>

namespace {

// Runs the system tar and waits up to 30 seconds; on any failure the output is empty, so the
// checks that follow fail rather than crash.
QByteArray tar(const QStringList& arguments)
{
    QProcess p;
    p.start("tar", arguments);
    p.waitForFinished(30000);
    return p.readAllStandardOutput();
}

// A failing QVERIFY here only returns from this helper, not from the test slot that called it.
void writeFile(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestCliReport : public QObject
{
    Q_OBJECT

private slots:
    void archiveOfTheSimulatedUnit()
    {
        // A download error file and a dated log are placed in the working folder, and both must
        // appear in the archive.
        writeFile("stderr_download.txt", "dfu-util: error\n");
        writeFile("logg_261201101010000.txt", "Date;Time;Filename;Line;Text\r\n");
        const CliRun run = runCli({"--offline", "--json", "report", "case.tar.gz"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
        QCOMPARE(run.json().value("unit").toBool(), true);

        // Entries sit under a folder named after the archive without .tar.gz, here "case/".
        const QStringList listed = QString(tar({"tzf", "case.tar.gz"})).split('\n', Qt::SkipEmptyParts);
        for (const char* name : {"case/info.json", "case/param_snapshot.json", "case/settings.ini", "case/machine.txt",
                                 "case/logg.txt", "case/logg_261201101010000.txt", "case/stderr_download.txt"})
            QVERIFY2(listed.contains(name), qPrintable(listed.join(' ')));

        const QByteArray settings = tar({"xzf", "case.tar.gz", "-O", "case/settings.ini"});
        QVERIFY(settings.contains("[VCom]"));
        // Lower-casing the file catches any capitalisation of "password".
        QVERIFY2(!settings.toLower().contains("password"), settings.constData());
        // The session log in the archive already tells of this run.
        QVERIFY(tar({"xzf", "case.tar.gz", "-O", "case/logg.txt"}).contains("Service report written to case.tar.gz"));
        QVERIFY(tar({"xzf", "case.tar.gz", "-O", "case/info.json"}).contains("\"firmware-version\""));
    }

    void withoutAUnitTheArchiveIsStillWritten()
    {
        const CliRun run = runCli({"--port", "/dev/quorvel-nowhere", "--json", "report", "nounit.tar.gz"});
        // With no unit the run exits 2 and reports unit as false, yet the archive is still
        // written, with machine.txt under "nounit/".
        QVERIFY2(run.exitCode == 2, qPrintable(run.describe()));
        QCOMPARE(run.json().value("unit").toBool(), false);
        QVERIFY(tar({"tzf", "nounit.tar.gz"}).contains("nounit/machine.txt"));
    }

    void anUnwritableArchiveExits4()
    {
        const CliRun run = runCli({"--offline", "report", "no/such/dir/r.tar.gz"});
        // An archive path in a folder that does not exist gives exit 4.
        QVERIFY2(run.exitCode == 4, qPrintable(run.describe()));
    }
};

QTEST_GUILESS_MAIN(TestCliReport)
#include "test_report.moc"
