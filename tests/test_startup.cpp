// Start-up decisions: command line, font-size style sheet, application name.
#include "app/startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

// Slots ending in _data supply the rows that QtTest runs through the slot of the same name, one
// run per row.
class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void commandLine_data();
    void commandLine();
    void stateDirOption_data();
    void stateDirOption();
    void stateDirectoryPath_data();
    void stateDirectoryPath();
    void enterDirectoryCreatesPrivateFolders();
    void enterDirectoryFailureKeepsWorkingDirectory();
    void fontSizeSheet_data();
    void fontSizeSheet();
    void applicationName_data();
    void applicationName();
};

void TestStartup::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("action");

    // The choices are compared as ints, so the enum can be used as a plain int column.
    const int none = CommandLineChoice::None;
    const int debug = CommandLineChoice::DiagnosticLog;
    const int invalid = CommandLineChoice::InvalidOption;
    QTest::newRow("no argument") << QStringList{"gui"} << none;
    QTest::newRow("-d") << QStringList{"gui", "-d"} << debug;
    QTest::newRow("-D") << QStringList{"gui", "-D"} << debug;
    QTest::newRow("-debug") << QStringList{"gui", "-debug"} << debug;
    QTest::newRow("-x") << QStringList{"gui", "-x"} << invalid;
    // A dash on its own is refused, not ignored.
    QTest::newRow("lone dash") << QStringList{"gui", "-"} << invalid;
    // An argument without a dash is not an option, so nothing is chosen.
    QTest::newRow("no dash") << QStringList{"gui", "x"} << none;
    // Two arguments give None even though -x alone is refused, so only a single argument is
    // interpreted.
    QTest::newRow("two arguments") << QStringList{"gui", "-d", "-x"} << none;
}

void TestStartup::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, action);
    QCOMPARE(int(parseCommandLine(args).action), action);
    // None of these rows names --state-dir.
    QVERIFY(!parseCommandLine(args).stateDir);
}

// The desktop entry's switch and --plot come out first; the one-argument rule applies to the rest.
void TestStartup::stateDirOption_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("option");
    QTest::addColumn<bool>("stateDir");

    const int none = CommandLineChoice::None;
    const int debug = CommandLineChoice::DiagnosticLog;
    const int invalid = CommandLineChoice::InvalidOption;
    QTest::newRow("alone") << QStringList{"gui", "--state-dir"} << none << "" << true;
    QTest::newRow("before -d") << QStringList{"gui", "--state-dir", "-d"} << debug << "" << true;
    QTest::newRow("after -D") << QStringList{"gui", "-D", "--state-dir"} << debug << "" << true;
    // The refused text is carried back in option.
    QTest::newRow("with -x") << QStringList{"gui", "--state-dir", "-x"} << invalid << "-x" << true;
    QTest::newRow("with two more") << QStringList{"gui", "--state-dir", "-d", "-x"} << none << "" << true;
    // After both copies come out, nothing is left, so the action is None.
    QTest::newRow("twice") << QStringList{"gui", "--state-dir", "--state-dir"} << none << "" << true;
    // Only the exact spelling counts; a longer word is an invalid option.
    QTest::newRow("longer") << QStringList{"gui", "--state-dirs"} << invalid << "--state-dirs" << false;
    QTest::newRow("other long option") << QStringList{"gui", "--debug"} << invalid << "--debug" << false;
    // The first argument is the program and is not read as an option.
    QTest::newRow("program named so") << QStringList{"--state-dir"} << none << "" << false;
    QTest::newRow("--plot alone") << QStringList{"gui", "--plot"} << none << "" << false;
    // With --plot and --state-dir removed, -d is the only argument left.
    QTest::newRow("--plot with the rest") << QStringList{"gui", "--plot", "--state-dir", "-d"} << debug << "" << true;
    QTest::newRow("--plots") << QStringList{"gui", "--plots"} << invalid << "--plots" << false;
}

void TestStartup::stateDirOption()
{
    QFETCH(QStringList, args);
    QFETCH(int, action);
    QFETCH(QString, option);
    QFETCH(bool, stateDir);
    const CommandLineChoice choice = parseCommandLine(args);
    QCOMPARE(int(choice.action), action);
    QCOMPARE(choice.option, option);
    QCOMPARE(choice.stateDir, stateDir);
    // plot is set when --plot appears anywhere after the program name.
    QCOMPARE(choice.plot, args.mid(1).contains("--plot"));
}

void TestStartup::stateDirectoryPath_data()
{
    QTest::addColumn<QString>("xdgStateHome");
    QTest::addColumn<QString>("path");
    QTest::newRow("set") << "/var/st" << "/var/st/quorvel-gui";
    // A trailing slash does not double the separator.
    QTest::newRow("trailing slash") << "/var/st/" << "/var/st/quorvel-gui";
    QTest::newRow("unset") << "" << "/home/t/.local/state/quorvel-gui";
    // A relative value is ignored and the home fallback is used.
    QTest::newRow("relative ignored") << "st" << "/home/t/.local/state/quorvel-gui";
}

void TestStartup::stateDirectoryPath()
{
    QFETCH(QString, xdgStateHome);
    QFETCH(QString, path);
    // The home folder is passed in, so the result does not depend on the environment of the test
    // run.
    QCOMPARE(stateDirectory(xdgStateHome, "/home/t"), path);
}

void TestStartup::enterDirectoryCreatesPrivateFolders()
{
    const QString start = QDir::currentPath();
    const QString base = start + "/enter";
    // Removes what an earlier run left, so the folders are created new.
    QDir(base).removeRecursively();
    QVERIFY(QDir().mkpath(base));
    QString error;
    // Creates both missing levels and makes the innermost one the working folder.
    QVERIFY2(enterDirectory(base + "/state/quorvel-gui", &error), qPrintable(error));
    const QString here = QDir::currentPath();
    // Returns to the start folder before any comparison can end the test early, so later tests run
    // from there.
    QVERIFY(QDir::setCurrent(start));
    QCOMPARE(here, base + "/state/quorvel-gui");
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    for (const QString& made : {base + "/state", base + "/state/quorvel-gui"})
        QCOMPARE(QFileInfo(made).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), ownerOnly);
    // An existing folder is entered as it is.
    QVERIFY(enterDirectory(base + "/state/quorvel-gui", &error));
    QVERIFY(QDir::setCurrent(start));
}

void TestStartup::enterDirectoryFailureKeepsWorkingDirectory()
{
    const QString start = QDir::currentPath();
    QFile blocker(start + "/blocker");
    // A plain file where a folder is needed makes the folder creation fail.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString error;
    QVERIFY(!enterDirectory(start + "/blocker/quorvel-gui", &error));
    // The error names the path that blocked the creation.
    QVERIFY2(error.contains(start + "/blocker"), qPrintable(error));
    QCOMPARE(QDir::currentPath(), start);
}

void TestStartup::fontSizeSheet_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("sheet");

    auto sheetFor = [](const char* pt) {
        // The expected sheet must match to the character, including the double space before
        // QCheckBox.
        return QString("QPushButton { font: %1 \"MS Shell Dlg 2\"} QLabel { font: %1 \"MS Shell Dlg 2\"} "
                       "QLineEdit { font: %1 \"MS Shell Dlg 2\"}  QCheckBox { font: %1 \"MS Shell Dlg 2\"} "
                       "QGroupBox { font: %1 \"MS Shell Dlg 2\"} QComboBox { font: %1 \"MS Shell Dlg 2\"} "
                       "QRadioButton { font: %1 \"MS Shell Dlg 2\"} QTabWidget { font: %1 \"MS Shell Dlg 2\"} "
                       "QMenu { font: %1 \"MS Shell Dlg 2\"} QMenuBar { font: %1 \"MS Shell Dlg 2\"}")
            .arg(pt);
    };
    QTest::newRow("Small") << "Small" << sheetFor("6pt");
    QTest::newRow("Normal") << "Normal" << sheetFor("8pt");
    QTest::newRow("Large") << "Large" << sheetFor("10pt");
    // Only exact names match; "large" gives a null string, as empty and unknown names do.
    QTest::newRow("large is case-sensitive") << "large" << QString();
    QTest::newRow("empty") << "" << QString();
    QTest::newRow("unknown") << "Huge" << QString();
}

void TestStartup::fontSizeSheet()
{
    QFETCH(QString, size);
    QFETCH(QString, sheet);
    QCOMPARE(fontSizeStyleSheet(size), sheet);
}

void TestStartup::applicationName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("linux") << "/usr/bin/quorvel-gui" << "quorvel-gui";
    QTest::newRow("relative") << "./quorvel-gui" << "quorvel-gui";
    // The .exe ending is dropped and the capitals are kept.
    QTest::newRow("windows") << "C:/Program Files/Quorvel/Quorvel-GUI.exe" << "Quorvel-GUI";
    QTest::newRow("short name kept whole") << "gui" << "gui";
    // Here the .gui ending stays part of the name.
    QTest::newRow("dot in name") << "/opt/q/quorvel.gui" << "quorvel.gui";
}

void TestStartup::applicationName()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(applicationNameFrom(path), name);
}

// No GUI is needed, so a GUI-less application object is enough.
QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
