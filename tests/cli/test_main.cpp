// The program's own answers: help, version, usage errors.

#include "cli/clirunner.h"

#include <QJsonObject>
#include <QtTest>

class TestCliMain : public QObject
{
    Q_OBJECT

private slots:
    void helpListsEveryCommand()
    {
        const CliRun run = runCli({"--help"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
        for (const char* command : {"ports", "info", "status", "params", "calibrate-knob", "firmware", "report"})
            QVERIFY2(run.out.contains(QByteArray("\n  ") + command), command);
        for (const char* option : {"--port", "--offline", "--json", "--quiet", "--version"})
            QVERIFY2(run.out.contains(option), option);
    }

    void versionIsThePackageVersion()
    {
        const CliRun run = runCli({"--version"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
        // The whole output must be the name, three dotted numbers, a plus sign with a build
        // number, and a single newline.
        QVERIFY2(QRegularExpression("^quorvel-cli \\d+\\.\\d+\\.\\d+\\+\\d+\\n$").match(QString(run.out)).hasMatch(),
                 run.out.constData());
    }

    void portsNeedNoUnit()
    {
        // This machine may have no serial port at all; the listing still answers.
        const CliRun run = runCli({"--json", "ports"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
        QVERIFY(run.json().value("ports").isArray());
        // stored-port must be present as a key whatever its value.
        QVERIFY(run.json().contains("stored-port"));
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("line");
        // The rows are: no command, an unknown command, an unknown option, and an argument that
        // info does not take.
        QTest::newRow("no command") << QStringList{};
        QTest::newRow("unknown command") << QStringList{"frobnicate"};
        QTest::newRow("unknown option") << QStringList{"--fast", "info"};
        QTest::newRow("info with an argument") << QStringList{"--offline", "info", "extra"};
    }

    void usageErrors()
    {
        QFETCH(QStringList, line);
        const CliRun run = runCli(line);
        QVERIFY2(run.exitCode == 1, qPrintable(run.describe()));
        // Every usage error exits 1, prints nothing on standard output and prints a message on
        // standard error.
        QVERIFY(run.out.isEmpty());
        QVERIFY(!run.err.trimmed().isEmpty());
    }

    // --state-dir moves the logs into the state folder; files named on the
    // command line still mean the folder the command was started in.
    void stateDirKeepsNamedFilesWhereStarted_data()
    {
        QTest::addColumn<QStringList>("line");
        QTest::addColumn<QString>("file");
        QTest::newRow("params save") << QStringList{"params", "save", "named.json"} << "named.json";
        QTest::newRow("status csv") << QStringList{"status", "--seconds", "1", "--csv", "named.csv"} << "named.csv";
        QTest::newRow("report") << QStringList{"report", "named.tar.gz"} << "named.tar.gz";
    }

    void stateDirKeepsNamedFilesWhereStarted()
    {
        QFETCH(QStringList, line);
        QFETCH(QString, file);
        // XDG_STATE_HOME points into the test's own working folder, so the state folder can be
        // inspected afterwards.
        const QString xdgState = QDir::current().filePath(QStringLiteral("xdg-state"));
        QFile::remove(file);
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("XDG_STATE_HOME"), xdgState);

        // --state-dir is a flag with no value; the state folder comes from XDG_STATE_HOME.
        const CliRun run = runCli(QStringList{"--offline", "--state-dir"} + line, QByteArray(), extra);

        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
        QVERIFY2(QFileInfo(file).isFile(), qPrintable(run.describe()));
        // The named file must not land in the state folder, while the session log must land in its
        // quorvel-gui folder.
        QVERIFY(!QFileInfo::exists(xdgState + QStringLiteral("/quorvel-gui/") + file));
        QVERIFY(QFileInfo(xdgState + QStringLiteral("/quorvel-gui/logg.txt")).isFile());
    }
};

QTEST_GUILESS_MAIN(TestCliMain)
#include "test_main.moc"
