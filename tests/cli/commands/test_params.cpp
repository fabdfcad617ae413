// params: show, set, save, restore and diff against one simulated unit on a
// pseudo-terminal, whose parameters live on between the runs.

#include "cli/clirunner.h"

#include <QJsonArray>
#include <QtTest>

namespace {

// Builds an environment holding only the service password variable, for runCli's third argument.
QProcessEnvironment password(const QString& word)
{
    QProcessEnvironment env;
    env.insert("QUORVEL_SERVICE_PASSWORD", word);
    return env;
}

} // namespace

// One simulated unit serves every slot and is started once in initTestCase, so parameter values
// carry over from slot to slot; the tests therefore read the current values first instead of
// assuming defaults.
class TestCliParams : public QObject
{
    Q_OBJECT

    SimulatedUnit sim;
    // The protected page's password, fetched once with serviceWord and used wherever a write needs
    // it.
    QString serviceWordText;

    // Prefixes the shared unit's port and --json, so every run talks to the same unit and its
    // output parses as JSON.
    QStringList on(const QStringList& command) { return QStringList{"--port", sim.path(), "--json"} + command; }

    // The unit's parameters as params show reports them.
    QJsonObject parameters()
    {
        // A failing show only warns and returns an empty object, so the caller's comparison fails
        // instead of this helper.
        const CliRun run = runCli(on({"params", "show"}));
        if (run.exitCode != 0)
            qWarning().noquote() << run.describe();
        return run.json().value("parameters").toObject();
    }

    // Reads the nested "value" field as a 64-bit integer through QVariant; a missing key reads as
    // 0.
    qint64 value(const QJsonObject& params, const char* key) { return params.value(key).toObject().value("value").toVariant().toLongLong(); }

private slots:
    void initTestCase()
    {
        QVERIFY(sim.start());
        // Every slot that writes protected parameters needs this word, so an empty one stops the
        // whole class.
        serviceWordText = serviceWord("Protected parameters");
        QVERIFY(!serviceWordText.isEmpty());
    }

    void showHasEveryKey()
    {
        const QJsonObject params = parameters();
        // Each key is paired with its numeric identifier; the size comparison below also rules out
        // keys beyond these thirteen.
        const QList<QPair<const char*, int>> keys = {
            {"sleep-delay", 46}, {"shutdown-delay", 47}, {"init-current-limit", 48}, {"max-run-speed", 49},
            {"run-acceleration", 50}, {"motor-type", 51}, {"running-motor", 52}, {"encoder", 53}, {"direction", 54},
            {"motor-manufacturer", 55}, {"lens-axes", 79}, {"buzzer", 81}, {"external-lens", 84}};
        QCOMPARE(params.size(), keys.size());
        for (const auto& key : keys) {
            const QJsonObject p = params.value(key.first).toObject();
            QCOMPARE(p.value("identifier").toInt(), key.second);
            QVERIFY2(p.value("value").isDouble(), key.first);
            QVERIFY2(!p.value("name").toString().isEmpty(), key.first);
            QVERIFY2(!p.value("text").toString().isEmpty(), key.first);
        }
        QCOMPARE(params.value("sleep-delay").toObject().value("unit").toString(), QString("sec"));
        // running-motor is read-only, which matches the "read only" refusal in
        // refusedEntryWritesNothing.
        QCOMPARE(params.value("running-motor").toObject().value("writable").toBool(), false);
        QVERIFY(params.value("encoder").toObject().contains("catalogue"));
    }

    void setWritesReadsBackAndReports()
    {
        const QJsonObject before = parameters();
        const qint64 buzzer = value(before, "buzzer");
        const qint64 speed = value(before, "max-run-speed");
        // The buzzer is toggled from its current state and the speed is raised by 250, so every
        // entry is a real change whatever earlier slots left behind; "focus, zoom" is expected to
        // store 5.
        const CliRun run = runCli(on({"params", "set", QString("buzzer=%1").arg(buzzer ? "off" : "on"),
                                     QString("max-run-speed=%1").arg(speed + 250), "lens-axes=focus, zoom"}),
                                  {}, password(serviceWordText));
        QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
        QCOMPARE(run.json().value("verified").toBool(), true);
        QStringList changed;
        for (const QJsonValue& c : run.json().value("changed").toArray())
            changed << c.toObject().value("key").toString();
        // The changed list follows identifiers 49, 79 and 81 in ascending order, not the order the
        // entries were given on the command line.
        QCOMPARE(changed, QStringList({"max-run-speed", "lens-axes", "buzzer"}));

        const QJsonObject after = parameters();
        // The buzzer is 0 or 1, so 1 - buzzer is the toggled value.
        QCOMPARE(value(after, "buzzer"), 1 - buzzer);
        QCOMPARE(value(after, "max-run-speed"), speed + 250);
        QCOMPARE(value(after, "lens-axes"), 5);
    }

    void refusedEntryWritesNothing_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("status");
        // Each line carries a valid change (the buzzer) beside the fault.
        QTest::newRow("value beyond the rule") << QStringList{"buzzer=TOGGLE", "sleep-delay=300"} << "RIGHT" << 3;
        QTest::newRow("unknown catalogue text") << QStringList{"buzzer=TOGGLE", "motor-type=Stepper"} << "RIGHT" << 3;
        QTest::newRow("read only") << QStringList{"buzzer=TOGGLE", "running-motor=1"} << "RIGHT" << 3;
        QTest::newRow("no such parameter") << QStringList{"buzzer=TOGGLE", "speed=5"} << "RIGHT" << 1;
        // Both password rows use sleep-delay=9, an accepted value, so only the password can be the
        // reason for the refusal.
        QTest::newRow("wrong password") << QStringList{"buzzer=TOGGLE", "sleep-delay=9"} << "wrong" << 3;
        QTest::newRow("no password") << QStringList{"buzzer=TOGGLE", "sleep-delay=9"} << "" << 3;
    }

    void refusedEntryWritesNothing()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, word);
        QFETCH(int, status);
        const QJsonObject before = parameters();
        // TOGGLE becomes the opposite of the current buzzer state, so the valid entry would really
        // change something if it were written.
        entries.replaceInStrings("TOGGLE", value(before, "buzzer") ? "off" : "on");
        QProcessEnvironment env;
        if (!word.isEmpty())
            env = password(word == "RIGHT" ? serviceWordText : word);
        // Without a password in the environment the prompt reads standard input: an empty line.
        const CliRun run = runCli(on(QStringList{"params", "set"} + entries), "\n", env);
        QVERIFY2(run.exitCode == status, qPrintable(run.describe()));
        QVERIFY2(!run.json().value("error").toString().isEmpty(), qPrintable(run.describe()));
        // The whole parameter set must be unchanged: a single faulty entry also keeps the valid
        // buzzer change from being written.
        QCOMPARE(parameters(), before);
    }

    // The same refusals against a unit that reports what reached it: no write at all.
    void refusedEntriesReachNoUnit()
    {
        // A second unit started with --log-writes reports every write it received, so this slot
        // checks the wire itself and not just the values read back.
        SimulatedUnit logged;
        QVERIFY(logged.start({"--log-writes"}));
        const QList<QStringList> lines = {{"buzzer=off", "sleep-delay=300"}, {"buzzer=off", "motor-type=Stepper"},
                                          {"buzzer=off", "speed=5"}};
        for (const QStringList& entries : lines) {
            const CliRun run = runCli(QStringList{"--port", logged.path(), "params", "set"} + entries, {},
                                      password(serviceWordText));
            // Only a non-zero exit is asked for here, because an unknown key gives 1 and a refused
            // value gives 3.
            QVERIFY2(run.exitCode != 0, qPrintable(run.describe()));
        }
        const CliRun wrong = runCli({"--port", logged.path(), "params", "set", "buzzer=off", "sleep-delay=9"}, {},
                                    password("wrong"));
        QVERIFY2(wrong.exitCode == 3, qPrintable(wrong.describe()));
        // One accepted line, so the log is known to work.
        const CliRun accepted = runCli({"--port", logged.path(), "params", "set", "buzzer=off"});
        QVERIFY2(accepted.exitCode == 0, qPrintable(accepted.describe()));
        // Exactly one line, "write 81 0", means the buzzer (identifier 81) was set off and none of
        // the refused runs wrote anything.
        QCOMPARE(logged.stopAndReadOutput(), QByteArray("write 81 0\n"));
    }

    void restoreAndDiffRoundTrip()
    {
        const QString file = QDir::current().absoluteFilePath("kept.json");
        CliRun run = runCli(on({"params", "save", file}));
        QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
        run = runCli(on({"params", "diff", file}));
        QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
        // Right after the save, diff reports equal and exits 0.
        QCOMPARE(run.json().value("equal").toBool(), true);

        const QJsonObject kept = parameters();
        // One step up on sleep-delay and a flipped direction produce exactly two differences from
        // the snapshot.
        run = runCli(on({"params", "set", "sleep-delay=" + QString::number(value(kept, "sleep-delay") + 1),
                         QString("direction=%1").arg(1 - value(kept, "direction"))}),
                     {}, password(serviceWordText));
        QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));

        run = runCli(on({"params", "diff", file}));
        // Diff exits 3 when the unit differs from the snapshot, and lists the keys in identifier
        // order (46, then 54).
        QVERIFY2(run.exitCode == 3, qPrintable(run.describe()));
        QStringList keys;
        for (const QJsonValue& d : run.json().value("differences").toArray())
            keys << d.toObject().value("key").toString();
        QCOMPARE(keys, QStringList({"sleep-delay", "direction"}));

        // A dry run names the writes and makes none.
        run = runCli(on({"params", "restore", file, "--dry-run"}));
        QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
        // The dry run lists the two writes while the unit keeps its changed values.
        QCOMPARE(run.json().value("written").toArray().size(), 2);
        QVERIFY(parameters() != kept);

        // The protected page's word guards the sleep delay here too.
        run = runCli(on({"params", "restore", file}), "\n");
        QVERIFY2(run.exitCode == 3, qPrintable(run.describe()));
        QVERIFY(parameters() != kept);

        run = runCli(on({"params", "restore", file}), {}, password(serviceWordText));
        QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
        QCOMPARE(run.json().value("verified").toBool(), true);
        // After a restore with the password, show must match the values read before the set
        // exactly.
        QCOMPARE(parameters(), kept);
        run = runCli(on({"params", "diff", file}));
        QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    }

    void unreadableFilesExit4_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("file");
        QTest::newRow("diff, missing") << "diff" << "missing.json";
        QTest::newRow("restore, not a snapshot") << "restore" << "garbage.json";
        QTest::newRow("save, no folder") << "save" << "no/such/folder/x.json";
    }

    void unreadableFilesExit4()
    {
        QFETCH(QString, command);
        QFETCH(QString, file);
        // garbage.json is rewritten for every row; its "format" field is not a snapshot's, and
        // only the restore row names it.
        QFile garbage("garbage.json");
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write("{\"format\": \"something else\"}");
        garbage.close();
        const CliRun run = runCli(on({"params", command, file}));
        // Exit 4 marks file errors, and the message must name the file.
        QVERIFY2(run.exitCode == 4, qPrintable(run.describe()));
        QVERIFY2(run.err.contains(file.toUtf8()), qPrintable(run.describe()));
    }

    void offlineShowAndSet()
    {
        // An offline set needs no password; "canon" is reported as "1 (Canon)", the code followed
        // by its catalogue text.
        CliRun run = runCli({"--offline", "--json", "params", "set", "external-lens=canon"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
        QCOMPARE(run.json().value("changed").toArray().first().toObject().value("to-text").toString(),
                 QString("1 (Canon)"));
    }
};

QTEST_GUILESS_MAIN(TestCliParams)
#include "test_params.moc"
