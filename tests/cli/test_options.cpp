// The command line as values: common options anywhere, the command, its arguments.

#include "cli/options.h"

#include <QtTest>

class TestOptions : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QStringList>("line");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("flags");  // o offline, j json, q quiet, h help, v version, s state dir, d debug
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("error");

        // The flags string marks which boolean options should be set, one letter each.
        auto row = [](const char* name, QStringList line, const char* port, const char* flags, const char* command,
                      QStringList args, bool error) {
            QTest::newRow(name) << line << QString(port) << QString(flags) << QString(command) << args << error;
        };
        row("command alone", {"info"}, "", "", "info", {}, false);
        row("port before", {"--port", "/dev/ttyACM0", "info"}, "/dev/ttyACM0", "", "info", {}, false);
        row("port with =", {"--port=/dev/x", "info"}, "/dev/x", "", "info", {}, false);
        // Common options after the command are still taken out of the arguments.
        row("options after the command", {"info", "--json", "--quiet"}, "", "jq", "info", {}, false);
        // --offline is common and is taken out, while --seconds 5 stays in args as the command's
        // own option.
        row("command options stay", {"status", "--seconds", "5", "--offline"}, "", "o", "status", {"--seconds", "5"}, false);
        row("sub-command and pairs", {"params", "set", "buzzer=on", "sleep-delay=5"}, "", "", "params",
            {"set", "buzzer=on", "sleep-delay=5"}, false);
        // After "--" nothing is read as a common option, and the "--" itself stays in args.
        row("after -- nothing is common", {"params", "diff", "--", "--json"}, "", "", "params", {"diff", "--", "--json"}, false);
        row("state folder and trace", {"--state-dir", "report", "--debug"}, "", "sd", "report", {}, false);
        row("help needs no command", {"--help"}, "", "h", "", {}, false);
        row("version needs no command", {"--version"}, "", "v", "", {}, false);
        // Options without a command are an error unless --help or --version is given.
        row("no command", {"--json"}, "", "j", "", {}, true);
        row("nothing", {}, "", "", "", {}, true);
        row("port without path", {"info", "--port"}, "", "", "info", {}, true);
        // "--port=" with nothing after it is as much an error as --port with no path.
        row("port with empty path", {"--port=", "info"}, "", "", "", {}, true);
        row("unknown option before the command", {"--fast", "info"}, "", "", "", {}, true);
        // --port and --offline are parsed one by one but refused together.
        row("port and offline", {"--port", "/dev/x", "--offline", "info"}, "/dev/x", "o", "info", {}, true);
    }

    void parse()
    {
        QFETCH(QStringList, line);
        QFETCH(QString, port);
        QFETCH(QString, flags);
        QFETCH(QString, command);
        QFETCH(QStringList, args);
        QFETCH(bool, error);

        const CliOptions o = parseCliArguments(line);
        // On error rows only the presence of an error message is checked, not the other fields.
        QCOMPARE(!o.error.isEmpty(), error);
        if (error)
            return;
        QCOMPARE(o.port, port);
        QCOMPARE(o.offline, flags.contains('o'));
        QCOMPARE(o.json, flags.contains('j'));
        QCOMPARE(o.quiet, flags.contains('q'));
        QCOMPARE(o.help, flags.contains('h'));
        QCOMPARE(o.version, flags.contains('v'));
        QCOMPARE(o.stateDir, flags.contains('s'));
        QCOMPARE(o.debug, flags.contains('d'));
        QCOMPARE(o.command, command);
        QCOMPARE(o.args, args);
    }

    void commandValues_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("rest");
        QTest::addColumn<bool>("error");
        QTest::newRow("separate") << QStringList{"--seconds", "5", "--watch"} << "5" << QStringList{"--watch"} << false;
        QTest::newRow("joined") << QStringList{"--seconds=7"} << "7" << QStringList{} << false;
        QTest::newRow("missing") << QStringList{"--watch", "--seconds"} << "" << QStringList{"--watch"} << true;
        QTest::newRow("absent") << QStringList{"--watch"} << "" << QStringList{"--watch"} << false;
        QTest::newRow("after --") << QStringList{"--", "--seconds", "3"} << "" << QStringList{"--", "--seconds", "3"} << false;
    }

    void commandValues()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, value);
        QFETCH(QStringList, rest);
        QFETCH(bool, error);
        QString got;
        QString problem;
        // takeValue takes the option and its value out of args in both the separate and the joined
        // form and stops looking at "--"; a missing value sets a problem, leaves got empty and
        // still removes the option.
        takeValue(args, "--seconds", &got, &problem);
        QCOMPARE(got, value);
        QCOMPARE(args, rest);
        QCOMPARE(!problem.isEmpty(), error);
    }
};

QTEST_GUILESS_MAIN(TestOptions)
#include "test_options.moc"
