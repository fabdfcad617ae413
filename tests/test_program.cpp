// The real program, started as a technician would (offscreen): it writes its
// settings and session log, and closes cleanly on SIGTERM.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QtTest>

namespace {

// ctest names the folder of the built programs; run directly, the test sits beside them.
QString programPath()
{
    // QUORVEL_BIN_DIR is set under ctest; without it the program is looked for beside the test
    // binary.
    const QString dir = qEnvironmentVariable("QUORVEL_BIN_DIR", QCoreApplication::applicationDirPath());
    return dir + "/quorvel-gui";
}

// Run directly, without ctest's scratch set-up: make the same here, so the program
// never touches the user's settings or the folder the test was started from.
void useOwnScratchUnlessCtest()
{
    // Under ctest the scratch set-up is already done and nothing more is needed.
    if (qEnvironmentVariableIsSet("QUORVEL_BIN_DIR"))
        return;
    // The scratch folder is wiped at each direct run, so old settings or logs cannot pass a check.
    const QString scratch = QCoreApplication::applicationDirPath() + "/../tests/run/test_program-direct";
    QDir(scratch).removeRecursively();
    QVERIFY(QDir().mkpath(scratch + "/work"));
    QVERIFY(QDir().mkpath(scratch + "/xdg"));
    // Settings go into the scratch config folder, and the system config search points at an empty
    // folder, so neither the user's nor system files are read.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch + "/config"));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(scratch + "/xdg"));
    // The offscreen platform lets the GUI start without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program writes logg.txt and debuglog.txt in its working directory, here the scratch work
    // folder.
    QVERIFY(QDir::setCurrent(scratch + "/work"));
}

QString settingsPath()
{
    // Built from XDG_CONFIG_HOME, so it follows whatever useOwnScratchUnlessCtest or ctest set.
    return qEnvironmentVariable("XDG_CONFIG_HOME") + "/QuorvelEngineeringAB/Quorvel-GUI.ini";
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so polling loops simply retry until it appears.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Trimming drops blank lines and the carriage returns of CRLF endings, so records compare as bare
// text.
QList<QByteArray> records(const QString& path)
{
    QList<QByteArray> out;
    const QList<QByteArray> lines = readAll(path).split('\n');
    for (const QByteArray& line : lines)
        if (!line.trimmed().isEmpty())
            out << line.trimmed();
    return out;
}

} // namespace

class TestProgram : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void startsAndClosesOnSigterm();
    void options_data();
    void options();
    void stateDir_data();
    void stateDir();
    void malformedSettingsReported();
};

void TestProgram::initTestCase()
{
    useOwnScratchUnlessCtest();
}

void TestProgram::init()
{
    // Each test starts without logs or settings, so its checks see only its own run and the
    // program writes fresh defaults.
    QFile::remove("logg.txt");
    QFile::remove("debuglog.txt");
    QFile::remove(settingsPath());
}

void TestProgram::startsAndClosesOnSigterm()
{
    QProcess gui;
    // The program's output goes straight to the test's own output, which helps when a start-up
    // hangs.
    gui.setProcessChannelMode(QProcess::ForwardedChannels);
    gui.start(programPath(), QStringList());
    QVERIFY2(gui.waitForStarted(20000), qPrintable(gui.errorString()));
    // The log line shows start-up has finished; only after it is SIGTERM sent.
    QTRY_VERIFY_WITH_TIMEOUT(readAll("logg.txt").contains("Menu initialised"), 60000);

    // The program must handle the signal and quit normally with exit code 0, not be killed by it.
    gui.terminate();  // SIGTERM
    QVERIFY(gui.waitForFinished(60000));
    QCOMPARE(gui.exitStatus(), QProcess::NormalExit);
    QCOMPARE(gui.exitCode(), 0);

    const QList<QByteArray> log = records("logg.txt");
    // The log begins with its header, then the session start, and ends with the session close
    // written during shutdown.
    QCOMPARE(log.first(), QByteArray("Date;Time;Filename;Line;Text"));
    QVERIFY(log.at(1).endsWith(";SESSION STARTED"));
    QVERIFY(log.last().endsWith(";SESSION CLOSED"));
    QVERIFY2(!QFile::exists("debuglog.txt"), "no diagnostic log without the switch");

    QSettings ini(settingsPath(), QSettings::IniFormat);
    // Defaults written into a missing settings file on the first start.
    const QList<QPair<QString, QString>> defaults = {
        {"General/version", "1.0.5RC5"},  {"General/PortType", "VCom"},     {"General/language", "English"},
        {"General/RemainConnected", "1"}, {"General/SpeedUnits", "0"},      {"StartWindow/Offline", "0"},
        {"VCom/Baudrate", "115200 baud"}, {"VCom/Databits", "8 bit"},       {"VCom/Stopbits", "1"},
        {"VCom/Parity", "None"},          {"VCom/FlowControl", "Disable"},
    };
    for (const auto& kv : defaults)
        QCOMPARE(ini.value(kv.first).toString(), kv.second);
    // Only the presence of the four password keys is checked, not their values.
    for (int i = 1; i <= 4; ++i)
        QVERIFY(ini.contains(QString("Passwords/Password%1").arg(i)));
}

void TestProgram::options_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QByteArray>("expected");
    // An invalid option is written to the diagnostic log with its source location; -d enables the
    // debug lines.
    QTest::newRow("-x") << "-x" << QByteArray("Warning: Invalid option: -x (main.cpp:");
    QTest::newRow("-d") << "-d" << QByteArray("Debug: ");
}

void TestProgram::options()
{
    QFETCH(QString, option);
    QFETCH(QByteArray, expected);
    QProcess gui;
    gui.setProcessChannelMode(QProcess::ForwardedChannels);
    gui.start(programPath(), {option});
    QVERIFY(gui.waitForStarted(20000));
    QTRY_VERIFY_WITH_TIMEOUT(readAll("logg.txt").contains("Menu initialised"), 60000);
    gui.terminate();
    QVERIFY(gui.waitForFinished(60000));
    QCOMPARE(gui.exitCode(), 0);
    const QByteArray debugLog = readAll("debuglog.txt");
    // On failure the first 400 bytes of the log are shown.
    QVERIFY2(debugLog.contains(expected), debugLog.left(400).constData());
    if (option == "-x")
        QCOMPARE(debugLog.count("\r\n\n"), 1);  // exactly one record
}

// With the desktop entry's --state-dir every file the program writes goes to
// $XDG_STATE_HOME/quorvel-gui, made when missing; the working directory stays clean.
void TestProgram::stateDir_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("diagnostic");
    QTest::newRow("--state-dir") << QStringList{"--state-dir"} << false;
    QTest::newRow("--state-dir -d") << QStringList{"--state-dir", "-d"} << true;
}

void TestProgram::stateDir()
{
    QFETCH(QStringList, args);
    QFETCH(bool, diagnostic);
    // The state home sits in the working folder and is wiped, so the program must create
    // quorvel-gui inside it.
    const QString stateHome = QDir::currentPath() + "/state";
    QDir(stateHome).removeRecursively();
    const QString dir = stateHome + "/quorvel-gui";

    QProcess gui;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // XDG_STATE_HOME is set only for the child process.
    env.insert("XDG_STATE_HOME", stateHome);
    gui.setProcessEnvironment(env);
    gui.setProcessChannelMode(QProcess::ForwardedChannels);
    gui.start(programPath(), args);
    QVERIFY(gui.waitForStarted(20000));
    QTRY_VERIFY_WITH_TIMEOUT(readAll(dir + "/logg.txt").contains("Menu initialised"), 60000);
    gui.terminate();
    QVERIFY(gui.waitForFinished(60000));
    QCOMPARE(gui.exitCode(), 0);

    QVERIFY(records(dir + "/logg.txt").last().endsWith(";SESSION CLOSED"));
    // debuglog.txt holds debug lines only when -d is given with --state-dir.
    QCOMPARE(readAll(dir + "/debuglog.txt").contains("Debug: "), diagnostic);
    // Nothing may land in the working folder when --state-dir is used.
    QVERIFY(!QFile::exists("logg.txt"));
    QVERIFY(!QFile::exists("debuglog.txt"));
}

// The start-up font-size read parses the file first; the store must still
// tell that the file is malformed.
void TestProgram::malformedSettingsReported()
{
    // The settings folder may not exist yet in a fresh scratch set-up.
    QVERIFY(QDir().mkpath(QFileInfo(settingsPath()).path()));
    QFile ini(settingsPath());
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // The section header lacks its closing bracket, which makes the file malformed.
    ini.write("[VCom\nConnection=/dev/ttyACM0\n");
    ini.close();

    QProcess gui;
    gui.setProcessChannelMode(QProcess::ForwardedChannels);
    gui.start(programPath(), {"-d"});
    QVERIFY(gui.waitForStarted(20000));
    QTRY_VERIFY_WITH_TIMEOUT(readAll("logg.txt").contains("Menu initialised"), 60000);
    gui.terminate();
    QVERIFY(gui.waitForFinished(60000));
    QCOMPARE(gui.exitCode(), 0);
    const QByteArray debugLog = readAll("debuglog.txt");
    QVERIFY2(debugLog.contains("is malformed; its defaults are not brought up to date"),
             debugLog.left(400).constData());
    // A malformed file must not lead to the passwords being reset.
    QVERIFY(!debugLog.contains("Passwords restored to default"));
}

QTEST_GUILESS_MAIN(TestProgram)
#include "test_program.moc"
