// The Debian package as a technician gets it: built with cpack from this build,
// unpacked into a scratch root with dpkg-deb, and the program started from there.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTranslator>
#include <QtTest>

#include <algorithm>

namespace {

// Outcome of one child process: ok is true only when it started, finished within the time limit,
// ended normally and returned exit code 0.
struct Run {
    bool ok = false;
    QString output;  // stdout and stderr together
};

// Starts the program, waiting up to 20 s for it to start and up to 240 s for it to finish. If it
// never starts, output holds the program name and Qt's error text, and ok stays false.
Run run(const QString& program, const QStringList& args, const QString& workDir = QString())
{
    QProcess p;
    // With both streams merged, the single readAll below returns stderr and stdout in the order
    // they were written, so a failed check prints the whole story.
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(program, args);
    Run r;
    if (!p.waitForStarted(20000)) {
        r.output = program + ": " + p.errorString();
        return r;
    }
    const bool finished = p.waitForFinished(240000);
    if (!finished) {
        // Kill, then wait, so the process is gone before the QProcess is destroyed and readAll
        // below still collects what it printed before it was stopped.
        p.kill();
        p.waitForFinished(20000);
    }
    r.output = QString::fromLocal8Bit(p.readAll());
    if (!finished)
        r.output += "\n" + program + ": no end within 240 s";
    // A crash, a nonzero code and a timeout each give false. A killed process counts as failed
    // even if it reports code 0.
    r.ok = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return r;
}

// Gives an empty array when the file can't be opened, so a polling check such as QTRY_VERIFY sees
// "not yet" while a log file does not exist.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Relative paths of every file below root, sorted.
QStringList filesBelow(const QString& root)
{
    QStringList out;
    // Hidden and System are included so dotfiles and special files are counted too. Directories
    // are not listed, only files.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    // QDirIterator gives no fixed order, so the list is sorted before it is compared.
    out.sort();
    return out;
}

// Pixel edge lengths of the PNG theme icons. contents_data, shipsNothingElse and icons all iterate
// this list, so adding a size also raises the expected file count.
const QStringList kIconSizes = {"16", "22", "24", "32", "48", "64", "128", "256"};

} // namespace

// initTestCase builds and unpacks the package once; the other slots read deb and root, and QtTest
// runs none of them if initTestCase fails.
class TestPackage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void controlFields_data();
    void controlFields();
    void contents_data();
    void contents();
    void shipsNothingElse();
    void installMatchesPackage();
    void desktopEntry();
    void icons();
    void translations();
    void udevRule();
    void maintainerScripts();
    void changelogNamesThisVersion();
    void lintianFindsNothingWrong();
    void programStartsFromPackage();
    void commandLineRunsFromPackage();
    void commandLineLoadsOfflineFirmwareFromPackage();
    void desktopEntryRunsInStateFolder();

private:
    // The current directory when the test starts. Each subfolder of it is removed before use, so a
    // rerun starts clean.
    QString scratch;
    QString deb;
    QString root;  // the package unpacked
};

void TestPackage::initTestCase()
{
    scratch = QDir::currentPath();
    const QString pkgDir = scratch + "/pkg";
    // Stale output would break later checks: an old .deb would make the count below 2, and old
    // files in root would upset shipsNothingElse.
    QDir(pkgDir).removeRecursively();
    QDir(scratch + "/root").removeRecursively();
    QVERIFY(QDir().mkpath(pkgDir));

    // -B sends cpack's output into pkgDir, where exactly one .deb is then expected.
    const Run cpack = run(QStringLiteral(QUORVEL_CPACK),
                          {"-G", "DEB", "--config", QStringLiteral(QUORVEL_CPACK_CONFIG), "-B", pkgDir});
    QVERIFY2(cpack.ok, qPrintable(cpack.output));
    const QStringList debs = QDir(pkgDir).entryList({"*.deb"}, QDir::Files);
    QCOMPARE(debs.size(), 1);
    deb = pkgDir + "/" + debs.first();

    root = scratch + "/root";
    // dpkg-deb -x unpacks only the data files, without running maintainer scripts, so it needs no
    // root rights.
    const Run unpack = run("dpkg-deb", {"-x", deb, root});
    QVERIFY2(unpack.ok, qPrintable(unpack.output));
}

void TestPackage::controlFields_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("pattern");
    // Anchored at both ends, so a name with anything added before or after it fails.
    QTest::newRow("name") << "Package" << "^quorvel-gui$";
    // The program's version and the build number, so that a later build upgrades.
    QTest::newRow("version") << "Version"
                             << "^" + QRegularExpression::escape(QStringLiteral(QUORVEL_PACKAGE_VERSION)) + "$";
    // The upstream version followed by "+" and a build number: for example version 1.2.0 and build
    // 37 give "1.2.0+37".
    QTest::newRow("version grows") << "Version"
                                   << "^" + QRegularExpression::escape(QStringLiteral(QUORVEL_VERSION)) + "\\+[0-9]+$";
    // "Name <user@host>": the name has no angle brackets, and the address has exactly one @ and no
    // spaces.
    QTest::newRow("maintainer") << "Maintainer" << "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$";
    // Not anchored, so the phrase only has to appear somewhere in the field.
    QTest::newRow("description") << "Description" << "Quorvel lens-motor controller";
    // The run-time libraries, found by dpkg-shlibdeps from what the program links.
    const QStringList needed = {"libqt5core5a", "libqt5gui5", "libqt5widgets5", "libqt5serialport5",
                                "libqwt-qt5-6", "libusb-0.1-4", "libudev1", "dfu-util"};
    // Each name must be preceded by the start, a space or a comma, and followed by a space, a
    // comma or the end. So "libqt5core5a (>= 5.15)" matches, while a longer name that merely
    // begins with it does not. Escaping makes the dot in "libusb-0.1-4" literal.
    for (const QString& package : needed)
        QTest::newRow(qPrintable("depends " + package))
            << "Depends" << QString("(^|[ ,])%1( |,|$)").arg(QRegularExpression::escape(package));
}

void TestPackage::controlFields()
{
    QFETCH(QString, field);
    QFETCH(QString, pattern);
    const Run r = run("dpkg-deb", {"-f", deb, field});
    QVERIFY2(r.ok, qPrintable(r.output));
    // simplified() joins continuation lines and drops the trailing newline, so a Depends field
    // over several lines matches as one line and the "$" anchors hold.
    const QString value = r.output.simplified();
    QVERIFY2(QRegularExpression(pattern).match(value).hasMatch(), qPrintable(field + ": " + value));
}

void TestPackage::contents_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("program") << "usr/bin/quorvel-gui";
    QTest::newRow("command-line program") << "usr/bin/quorvel-cli";
    QTest::newRow("desktop entry") << "usr/share/applications/quorvel-gui.desktop";
    QTest::newRow("udev rule") << "usr/lib/udev/rules.d/70-quorvel.rules";
    QTest::newRow("boot loader stand-in") << "usr/" QUORVEL_DFU_STANDIN_INSTALL_DIR "/libusb-1.0.so.0";
    QTest::newRow("manual page") << "usr/share/man/man1/quorvel-gui.1.gz";
    QTest::newRow("command-line manual page") << "usr/share/man/man1/quorvel-cli.1.gz";
    QTest::newRow("copyright") << "usr/share/doc/quorvel-gui/copyright";
    QTest::newRow("changelog") << "usr/share/doc/quorvel-gui/changelog.gz";
    QTest::newRow("english") << "usr/share/quorvel-gui/translations/quorvel_en.qm";
    QTest::newRow("swedish") << "usr/share/quorvel-gui/translations/quorvel_sv.qm";
    QTest::newRow("scalable icon") << "usr/share/icons/hicolor/scalable/apps/quorvel-gui.svg";
    for (const QString& size : kIconSizes)
        QTest::newRow(qPrintable("icon " + size))
            << QString("usr/share/icons/hicolor/%1x%1/apps/quorvel-gui.png").arg(size);
}

void TestPackage::contents()
{
    QFETCH(QString, path);
    const QFileInfo info(root + "/" + path);
    QVERIFY2(info.isFile(), qPrintable(path));
    QVERIFY2(info.size() > 0, qPrintable(path));
    // Nothing in a package may be writable by others; only the program is executable.
    QVERIFY2(!(info.permissions() & QFile::WriteOther), qPrintable(path));
    // Files under usr/bin must be executable and every other listed file must not be, including
    // the shared library.
    QCOMPARE(info.isExecutable(), path.startsWith("usr/bin/"));
}

void TestPackage::shipsNothingElse()
{
    const QStringList files = filesBelow(root);
    // The 12 fixed rows of contents_data plus one per PNG size: 12 + 8 = 20. Adding a fixed row
    // there means changing 12 here.
    const int expected = 12 + kIconSizes.size();
    QVERIFY2(files.size() == expected, qPrintable(files.join('\n')));
    for (const QString& f : files) {
        QVERIFY2(f.startsWith("usr/"), qPrintable(f));
        QVERIFY2(!f.contains("quorvel-sim"), qPrintable(f));
        QVERIFY2(!f.endsWith(".md"), qPrintable(f));
    }
}

// `cmake --install` places the same files as the package.
void TestPackage::installMatchesPackage()
{
    const QString prefix = scratch + "/prefix";
    QDir(prefix).removeRecursively();
    // Only the Runtime component is installed, into prefix/usr, so its relative paths line up with
    // the package's usr/ tree.
    const Run install = run(QStringLiteral(QUORVEL_CMAKE),
                            {"--install", QStringLiteral(QUORVEL_BUILD_DIR), "--prefix", prefix + "/usr",
                             "--component", "Runtime"});
    QVERIFY2(install.ok, qPrintable(install.output));
    // Only file names are compared, not contents.
    QCOMPARE(filesBelow(prefix), filesBelow(root));
}

void TestPackage::desktopEntry()
{
    const QString path = root + "/usr/share/applications/quorvel-gui.desktop";
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (!validator.isEmpty()) {
        const Run r = run(validator, {path});
        // The validator must exit 0 and print nothing, so warnings fail the test as well.
        QVERIFY2(r.ok && r.output.trimmed().isEmpty(), qPrintable(r.output));
    } else {
        qWarning("desktop-file-validate not found: only the keys are checked");
    }

    QSettings entry(path, QSettings::IniFormat);
    entry.beginGroup("Desktop Entry");
    QCOMPARE(entry.value("Type").toString(), QString("Application"));
    QCOMPARE(entry.value("Name").toString(), QString("Quorvel GUI"));
    QCOMPARE(entry.value("Terminal").toString(), QString("false"));
    QVERIFY(!entry.value("Categories").toString().isEmpty());
    // Exec names the installed program; Icon names the installed theme icon.
    const QString exec = entry.value("Exec").toString().section(' ', 0, 0);
    QVERIFY2(QFileInfo(root + "/usr/bin/" + exec).isExecutable(), qPrintable(exec));
    const QString icon = entry.value("Icon").toString();
    // Icon is a theme name without extension; only the 48x48 copy is looked up.
    QVERIFY2(QFileInfo::exists(root + "/usr/share/icons/hicolor/48x48/apps/" + icon + ".png"), qPrintable(icon));
}

void TestPackage::icons()
{
    for (const QString& size : kIconSizes) {
        // arg(root, size) fills %1 with root and both %2 with size, e.g.
        // ".../hicolor/16x16/apps/quorvel-gui.png".
        const QImage image(QString("%1/usr/share/icons/hicolor/%2x%2/apps/quorvel-gui.png").arg(root, size));
        QVERIFY2(!image.isNull(), qPrintable(size));
        QCOMPARE(image.width(), size.toInt());
        QCOMPARE(image.height(), size.toInt());
        QVERIFY(image.hasAlphaChannel());
    }
}

void TestPackage::translations()
{
    for (const QString& name : QStringList{"quorvel_en.qm", "quorvel_sv.qm"}) {
        QTranslator translator;
        // load fails on a missing or unreadable file; isEmpty then rejects a file that loads but
        // holds no messages.
        QVERIFY2(translator.load(root + "/usr/share/quorvel-gui/translations/" + name), qPrintable(name));
        QVERIFY(!translator.isEmpty());
    }
}

// Every rule line is a list of KEY op "value" terms (a typo makes udev skip the
// line), the USB device gets the seat tag and the serial port the ModemManager
// exclusion; nothing opens the device to everybody.
void TestPackage::udevRule()
{
    const QString text = QString::fromUtf8(readAll(root + "/usr/lib/udev/rules.d/70-quorvel.rules"));
    // Each term is a key from a fixed list (ENV, ATTR, ATTRS and RUN may carry {name}), one
    // operator, and a value in double quotes with no quote inside. SUBSYSTEM=="usb" passes; an
    // unquoted value or a misspelt key fails.
    const QRegularExpression term(
        R"re(^(SUBSYSTEMS?|ENV\{\w+\}|ATTRS?\{\w+\}|TAGS?|DRIVERS?|KERNELS?|ACTION|MODE|GROUP|OWNER|SYMLINK|RUN\{?\w*\}?)(==|!=|\+=|=|:=)"[^"]*"$)re");
    QStringList rules;
    for (const QString& rawLine : text.split('\n')) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // Terms are split at each comma plus any whitespace after it, so a comma inside a value
        // would split that value and fail the match.
        for (const QString& t : line.split(QRegularExpression(",\\s*")))
            QVERIFY2(term.match(t).hasMatch(), qPrintable("bad term: " + t));
        // Every rule line must carry both of these quoted values; a line that matches neither
        // device fails.
        QVERIFY2(line.contains(R"(="3f41")") && line.contains(R"(="6a2c")"), qPrintable(line));
        rules << line;
    }
    // True only when a single rule line holds both fragments, so the tag has to sit on the same
    // line as its subsystem match.
    const auto has = [&rules](const QString& a, const QString& b) {
        return std::any_of(rules.cbegin(), rules.cend(),
                           [&](const QString& r) { return r.contains(a) && r.contains(b); });
    };
    QVERIFY(has(R"(SUBSYSTEM=="usb")", R"(TAG+="uaccess")"));
    QVERIFY(has(R"(SUBSYSTEM=="tty")", R"(ENV{ID_MM_DEVICE_IGNORE}="1")"));
    // Both spellings of the mode are searched in the whole text, comments included.
    QVERIFY(!text.contains("MODE=\"0666\"") && !text.contains("MODE=\"666\""));
}

void TestPackage::maintainerScripts()
{
    const QString control = scratch + "/control";
    QDir(control).removeRecursively();
    // -e unpacks the control area, which holds the maintainer scripts.
    const Run r = run("dpkg-deb", {"-e", deb, control});
    QVERIFY2(r.ok, qPrintable(r.output));
    for (const QString& name : QStringList{"postinst", "postrm"}) {
        const QFileInfo script(control + "/" + name);
        QVERIFY2(script.isExecutable(), qPrintable(name));
        // sh -n parses the script without running it, so only syntax errors are caught.
        const Run syntax = run("sh", {"-n", script.filePath()});
        QVERIFY2(syntax.ok, qPrintable(syntax.output));
    }
}

// A native package's changelog: its top entry is this build.
void TestPackage::changelogNamesThisVersion()
{
    const Run r = run("gzip", {"-dc", root + "/usr/share/doc/quorvel-gui/changelog.gz"});
    QVERIFY2(r.ok, qPrintable(r.output));
    // The first line of an entry starts with the package name and its version in parentheses,
    // followed by a space.
    const QString expected = QString("quorvel-gui (%1) ").arg(QStringLiteral(QUORVEL_PACKAGE_VERSION));
    QVERIFY2(r.output.startsWith(expected), qPrintable(r.output));
}

// Debian's own checker, at error and warning level; skipped where it is not installed.
void TestPackage::lintianFindsNothingWrong()
{
    const QString lintian = QStandardPaths::findExecutable("lintian");
    if (lintian.isEmpty())
        QSKIP("lintian not installed");
    // --fail-on makes lintian's exit code nonzero for errors and warnings; --pedantic also reports
    // pedantic-level tags.
    const Run r = run(lintian, {"--fail-on", "error,warning", "--pedantic", deb});
    QStringList problems;
    // Collecting the E: and W: lines first makes a failure list only those lines. The exit-code
    // check after it still catches lintian failing for other reasons, and then prints the full
    // output.
    for (const QString& line : r.output.split('\n'))
        if (line.startsWith("E: ") || line.startsWith("W: "))
            problems << line;
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    QVERIFY2(r.ok, qPrintable(r.output));
}

void TestPackage::programStartsFromPackage()
{
    const QString work = scratch + "/work";
    QDir(work).removeRecursively();
    QVERIFY(QDir().mkpath(work));

    QProcess gui;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the GUI start without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // Settings go to work/config instead of the user's own config; the last check looks for the
    // ini file there.
    env.insert("XDG_CONFIG_HOME", work + "/config");
    gui.setProcessEnvironment(env);
    // The program writes logg.txt into its working directory, which is where the checks below read
    // it.
    gui.setWorkingDirectory(work);
    gui.setProcessChannelMode(QProcess::ForwardedChannels);
    gui.start(root + "/usr/bin/quorvel-gui", QStringList());
    QVERIFY2(gui.waitForStarted(20000), qPrintable(gui.errorString()));
    // Polls until the log shows the menu is up, for up to 60 s; until the file exists, readAll
    // gives nothing.
    QTRY_VERIFY_WITH_TIMEOUT(readAll(work + "/logg.txt").contains("Menu initialised"), 60000);

    // A normal exit with code 0 and a log ending in "SESSION CLOSED" are both expected, so the
    // program must handle SIGTERM by closing its session.
    gui.terminate();  // SIGTERM
    QVERIFY(gui.waitForFinished(60000));
    QCOMPARE(gui.exitStatus(), QProcess::NormalExit);
    QCOMPARE(gui.exitCode(), 0);
    QVERIFY(readAll(work + "/logg.txt").trimmed().endsWith("SESSION CLOSED"));
    QVERIFY(QFileInfo::exists(work + "/config/QuorvelEngineeringAB/Quorvel-GUI.ini"));
}

// The installed command line reads the simulated controller without a display.
void TestPackage::commandLineRunsFromPackage()
{
    const QString work = scratch + "/work-cli";
    QDir(work).removeRecursively();
    QVERIFY(QDir().mkpath(work));
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With no platform and no display set, the command-line program must not need a GUI to run.
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY");
    env.insert("XDG_CONFIG_HOME", work + "/config");
    cli.setProcessEnvironment(env);
    cli.setWorkingDirectory(work);
    cli.start(root + "/usr/bin/quorvel-cli", {"--offline", "info"});
    // waitForFinished also returns false if the program never started; errorString explains either
    // case.
    QVERIFY2(cli.waitForFinished(60000), qPrintable(cli.errorString()));
    const QByteArray out = cli.readAllStandardOutput();
    QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
    QVERIFY2(out.contains("Firmware version:"), out.constData());
    QVERIFY(readAll(work + "/logg.txt").trimmed().endsWith("SESSION CLOSED"));
}

// The installed command line takes the simulated controller through its boot
// loader with the system's dfu-util and the stand-in the package brings.
void TestPackage::commandLineLoadsOfflineFirmwareFromPackage()
{
    const QString work = scratch + "/work-firmware";
    QDir(work).removeRecursively();
    QVERIFY(QDir().mkpath(work));
    // A 4000-byte file of one repeated byte serves as the image file named on the command line.
    QFile image(work + "/new.ubl");
    QVERIFY(image.open(QIODevice::WriteOnly));
    QVERIFY(image.write(QByteArray(4000, '\x3c')) == 4000);
    image.close();
    // The password is the first backquoted text on a line starting "- Download Software" in the
    // source's service notes. If QUORVEL_SOURCE_DIR is unset, the read fails, word stays empty,
    // and the check below fails.
    const QString note = QString::fromUtf8(readAll(qEnvironmentVariable("QUORVEL_SOURCE_DIR") + "/docs/service.md"));
    const QString word = QRegularExpression("^- Download Software[^`\n]*`([^`]+)`", QRegularExpression::MultilineOption)
                             .match(note)
                             .captured(1);
    QVERIFY(!word.isEmpty());

    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", work + "/config");
    // The password reaches the program through the environment, not as an argument.
    env.insert("QUORVEL_FIRMWARE_PASSWORD", word);
    cli.setProcessEnvironment(env);
    cli.setWorkingDirectory(work);
    cli.start(root + "/usr/bin/quorvel-cli", {"--offline", "--json", "firmware", "new.ubl", "--yes"});
    QVERIFY2(cli.waitForFinished(180000), qPrintable(cli.errorString()));
    const QByteArray out = cli.readAllStandardOutput();
    QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
    // Output that isn't JSON gives an empty object, so both versions read as empty, compare equal,
    // and the first check fails.
    const QJsonObject result = QJsonDocument::fromJson(out).object();
    QVERIFY2(result.value("version-after").toString() != result.value("version-before").toString(), out.constData());
    QVERIFY2(!result.value("version-after").toString().isEmpty(), out.constData());
}

// The menu's command puts every file the program writes into ~/.local/state/quorvel-gui,
// made on first start, whatever folder the desktop starts it in.
void TestPackage::desktopEntryRunsInStateFolder()
{
    QSettings entry(root + "/usr/share/applications/quorvel-gui.desktop", QSettings::IniFormat);
    // The first word is the program; the remaining words are passed to it as arguments, exactly as
    // written.
    QStringList command = entry.value("Desktop Entry/Exec").toString().split(' ', Qt::SkipEmptyParts);
    QVERIFY(!command.isEmpty());
    const QString program = root + "/usr/bin/" + command.takeFirst();

    const QString home = scratch + "/home";
    const QString launchDir = scratch + "/launch";
    QDir(home).removeRecursively();
    QDir(launchDir).removeRecursively();
    QVERIFY(QDir().mkpath(home));
    QVERIFY(QDir().mkpath(launchDir));
    // XDG_STATE_HOME is removed below, so the expected state folder is the default one under HOME.
    const QString state = home + "/.local/state/quorvel-gui";

    QProcess gui;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", home);
    env.remove("XDG_STATE_HOME");
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    gui.setProcessEnvironment(env);
    // The program starts in an empty folder, which must still be empty at the end.
    gui.setWorkingDirectory(launchDir);
    gui.setProcessChannelMode(QProcess::ForwardedChannels);
    gui.start(program, command);
    QVERIFY2(gui.waitForStarted(20000), qPrintable(gui.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(readAll(state + "/logg.txt").contains("Menu initialised"), 60000);
    gui.terminate();
    QVERIFY(gui.waitForFinished(60000));
    QCOMPARE(gui.exitCode(), 0);

    QVERIFY(readAll(state + "/logg.txt").trimmed().endsWith("SESSION CLOSED"));
    QCOMPARE(filesBelow(launchDir), QStringList());
}

QTEST_MAIN(TestPackage)
#include "test_package.moc"
