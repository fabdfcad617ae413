// firmware IMAGE [--yes]: the built quorvel-cli against quorvel-sim on a
// pseudo-terminal, whose boot loader the system's dfu-util reaches through
// the stand-in; the unit keeps its path (--link) across the update. Offline,
// the program finds the stand-in beside itself and loads its own simulated
// controller the same way.

#include "firmwareimage.h"
#include "cli/clirunner.h"
#include "sim/bootloader/bootloaderstate.h"

#include <QJsonArray>
#include <QtTest>

namespace {

constexpr int kRunMs = 180000;

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestCliFirmware : public QObject
{
    Q_OBJECT

    QString m_image;
    int m_units = 0;

    // A unit whose boot loader has the given quorvel-sim options; its state
    // folder and stable link are its own.
    bool startUnit(SimulatedUnit& sim, const QStringList& dfuOptions, QString* stateFolder)
    {
        ++m_units;
        *stateFolder = QDir::current().filePath(QStringLiteral("state-%1").arg(m_units));
        const QString link = QDir::current().filePath(QStringLiteral("unit-%1").arg(m_units));
        return QDir().mkpath(*stateFolder) &&
               sim.start(QStringList{"--link", link, "--dfu-state", *stateFolder} + dfuOptions);
    }

    QProcessEnvironment environment(const QString& stateFolder, const QString& word) const
    {
        QProcessEnvironment env;
        env.insert("PATH", QStringLiteral(DFU_STANDIN_BIN ":") + qEnvironmentVariable("PATH"));
        env.insert("QUORVEL_DFU_STATE", stateFolder);
        env.insert("QUORVEL_FIRMWARE_PASSWORD", word);
        env.insert("QUORVEL_SERVICE_PASSWORD", serviceWord("Protected parameters"));
        return env;
    }

private slots:
    void initTestCase()
    {
        m_image = QDir::current().filePath(QStringLiteral("new firmware.ubl"));
        QVERIFY(writeFile(m_image, imageBody(6000, 1)));
        QVERIFY(!serviceWord("Download Software").isEmpty());
    }

    void refusedBeforeAnythingIsSent_data();
    void refusedBeforeAnythingIsSent();
    void updateRestoresTheSettings();
    void writeErrorFailsWithTheStage();
    void offlineUpdateLoadsTheSimulatedController();
    void offlineRefusedImageFailsAsOnAPort();
    void offlineWriteErrorFailsAsOnAPort();
    void offlineWithoutTheStandInFindsNoUnit();
};

void TestCliFirmware::refusedBeforeAnythingIsSent_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("wrong password") << "new firmware.ubl" << "not the word" << 3 << "Wrong password.";
    QTest::newRow("image missing") << "missing.ubl" << "" << 4 << "missing.ubl cannot be read";
}

// Nothing runs and nothing is logged as sent; no unit is needed to refuse.
void TestCliFirmware::refusedBeforeAnythingIsSent()
{
    QFETCH(QString, image);
    QFETCH(QString, word);
    QFETCH(int, status);
    QFETCH(QString, text);
    QProcessEnvironment env;
    env.insert("QUORVEL_FIRMWARE_PASSWORD", word.isEmpty() ? serviceWord("Download Software") : word);
    const CliRun run = runCli({"--port", "/dev/null/none", "firmware", image, "--yes"}, QByteArray(), env);
    QVERIFY2(run.exitCode == status, qPrintable(run.describe()));
    QVERIFY2(QString::fromUtf8(run.err).contains(text), qPrintable(run.describe()));
    QVERIFY(!QFile::exists("stdout_download.txt"));
}

// The whole transaction unattended: the customer's settings are saved, the
// image goes in, the unit returns with the next build and gets its settings
// back, and the unit then equals the snapshot.
void TestCliFirmware::updateRestoresTheSettings()
{
    SimulatedUnit sim;
    QString state;
    QVERIFY(startUnit(sim, {}, &state));
    const QProcessEnvironment env = environment(state, serviceWord("Download Software"));
    const QStringList on{"--port", sim.path(), "--json"};
    const CliRun set = runCli(on + QStringList{"params", "set", "sleep-delay=42", "buzzer=0"}, QByteArray(), env);
    QVERIFY2(set.exitCode == 0, qPrintable(set.describe()));

    const CliRun run = runCli(on + QStringList{"firmware", m_image, "--yes"}, QByteArray(), env, kRunMs);
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    const QJsonObject result = run.json();
    QCOMPARE(result.value("outcome").toString(), QString("restored"));
    const QJsonArray restored = result.value("restored").toArray();
    QVERIFY2(restored.contains("sleep-delay") && restored.contains("buzzer"), qPrintable(run.describe()));
    QVERIFY(!result.value("version-after").toString().isEmpty());
    QVERIFY(result.value("version-after").toString() != result.value("version-before").toString());
    QVERIFY(QString::fromUtf8(run.err).contains("Restore the settings saved before the download? Yes (--yes)."));

    // The unit holds what was saved, by the snapshot the transaction wrote.
    const QString snapshot = result.value("snapshot").toString();
    QVERIFY(QFile::exists(snapshot));
    const CliRun diff = runCli(on + QStringList{"params", "diff", snapshot}, QByteArray(), env);
    QVERIFY2(diff.exitCode == 0, qPrintable(diff.describe()));
    QVERIFY(readFile(QStringLiteral("logg.txt")).contains(";Saved settings restored and verified"));
}

// A boot loader that cannot write: exit 3, the stage in words, the unit left
// in its boot loader (its port gone).
void TestCliFirmware::writeErrorFailsWithTheStage()
{
    SimulatedUnit sim;
    QString state;
    QVERIFY(startUnit(sim, {"--dfu-write-error-block", "2"}, &state));
    const QProcessEnvironment env = environment(state, serviceWord("Download Software"));
    const CliRun run = runCli({"--port", sim.path(), "firmware", m_image, "--yes"}, QByteArray(), env, kRunMs);
    QVERIFY2(run.exitCode == 3, qPrintable(run.describe()));
    QVERIFY2(QString::fromUtf8(run.err).contains(
                 "Download failed: The boot loader refused the image (it reported an error while writing)."),
             qPrintable(run.describe()));
    QVERIFY(run.out.isEmpty());
    QVERIFY(!QFileInfo::exists(sim.path()));
}

// The real dfu-util loads the offline controller through its boot loader: it
// returns with the next build. No PATH or QUORVEL_DFU_STATE from outside.
void TestCliFirmware::offlineUpdateLoadsTheSimulatedController()
{
    QProcessEnvironment env;
    env.insert("QUORVEL_FIRMWARE_PASSWORD", serviceWord("Download Software"));
    env.insert("QUORVEL_DFU_STATE", QDir::current().filePath("not-this-folder"));
    const CliRun run = runCli({"--offline", "--json", "firmware", m_image, "--yes"}, QByteArray(), env, kRunMs);
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    const QJsonObject result = run.json();
    const QString outcome = result.value("outcome").toString();
    QVERIFY2(outcome == "done" || outcome == "restored", qPrintable(run.describe()));
    const QString before = result.value("version-before").toString();
    const QString after = result.value("version-after").toString();
    QVERIFY2(!before.isEmpty() && !after.isEmpty() && after != before, qPrintable(run.describe()));
    QVERIFY(readFile("stdout_download.txt").contains("Download done."));
    QVERIFY(!QFileInfo::exists("not-this-folder"));
}

// An image the suffix stage refuses ends offline with the port's status.
void TestCliFirmware::offlineRefusedImageFailsAsOnAPort()
{
    QByteArray damaged = imageBody(3000, 2);
    damaged += QByteArray::fromHex("0000" "2c6a" "413f" "1001") + "UFD" + char(16) + QByteArray(4, '\x5a');
    QVERIFY(writeFile("damaged.ubl", damaged));
    QProcessEnvironment env;
    env.insert("QUORVEL_FIRMWARE_PASSWORD", serviceWord("Download Software"));
    const CliRun run = runCli({"--offline", "--json", "firmware", "damaged.ubl", "--yes"}, QByteArray(), env, kRunMs);
    QVERIFY2(run.exitCode == 3, qPrintable(run.describe()));
    QCOMPARE(run.json().value("outcome").toString(), QString("image-refused"));
    QVERIFY2(QString::fromUtf8(run.err).contains("is damaged"), qPrintable(run.describe()));
}

// A boot loader that cannot write ends offline as on a port. The fault goes
// into the program's private state folder (under TMPDIR) once the folder is
// set up; the stand-in reads it when dfu-util starts, seconds later.
void TestCliFirmware::offlineWriteErrorFailsAsOnAPort()
{
    const QString temp = QDir::current().filePath("temp-write-error");
    QVERIFY(QDir().mkpath(temp));
    QProcessEnvironment env;
    env.insert("TMPDIR", temp);
    env.insert("QUORVEL_FIRMWARE_PASSWORD", serviceWord("Download Software"));
    const auto cli = startCli({"--offline", "firmware", m_image, "--yes"}, env);
    QString state;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QStringList folders = QDir(temp).entryList({"quorvel-offline-dfu-*"}, QDir::Dirs);
            state = folders.isEmpty() ? QString() : QDir(temp).filePath(folders.first());
            return !state.isEmpty() && QFileInfo::exists(state + "/faults");
        }(),
        60000);
    BootLoaderFaults faults;
    faults.writeErrorBlock = 2;
    QVERIFY(BootLoaderState(QFile::encodeName(state).toStdString()).writeFaults(faults));

    const CliRun run = finishCli(*cli, kRunMs);
    QVERIFY2(run.exitCode == 3, qPrintable(run.describe()));
    QVERIFY2(QString::fromUtf8(run.err).contains(
                 "Download failed: The boot loader refused the image (it reported an error while writing)."),
             qPrintable(run.describe()));
    QVERIFY(run.out.isEmpty());
    QVERIFY(!QFileInfo::exists(state));
}

// A program without the stand-in beside it or in its package folder says so
// and finds no unit, before anything is asked or sent.
void TestCliFirmware::offlineWithoutTheStandInFindsNoUnit()
{
    const QString moved = QDir::current().filePath("moved/bin/quorvel-cli");
    QVERIFY(QDir().mkpath(QFileInfo(moved).path()));
    QVERIFY(QFile::copy(cliProgram(), moved));
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUORVEL_FIRMWARE_PASSWORD", serviceWord("Download Software"));
    cli.setProcessEnvironment(env);
    cli.setWorkingDirectory(QFileInfo(moved).path());
    cli.start(moved, {"--offline", "firmware", m_image});
    cli.closeWriteChannel();
    QVERIFY(cli.waitForFinished(kRunMs));
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    QVERIFY2(cli.exitCode() == 2, qPrintable(err));
    QVERIFY2(err.contains("The simulated controller's boot loader is missing: no libusb-1.0.so.0 in"), qPrintable(err));
    QCOMPARE(QDir(QFileInfo(moved).path()).entryList({"param_snapshot*"}), QStringList());
}

QTEST_GUILESS_MAIN(TestCliFirmware)
#include "test_firmware.moc"
