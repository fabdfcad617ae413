// scripts/setup.sh as a user without root and without sudo (a Debian installed
// with a root password): it must say what to run as root and fail, not stop on
// "sudo: command not found". The package database is a stand-in that reports
// every package missing, so the real machine's state does not matter.
#include "standintool.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

struct Result {
    int exitCode = -1;
    QString err;
    QString out;
};

} // namespace

class TestSetup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void noRootNoSudo_data();
    void noRootNoSudo();

private:
    Result runSetup(const QStringList& args);
    // Stand-in tools, a copy of the script, the records; open to the user it
    // runs as. Under the temporary folder: a checkout may sit under a home
    // that user cannot enter.
    QTemporaryDir scratch{QDir::tempPath() + "/quorvel-setup-XXXXXX"};
    QString dir;
};

void TestSetup::initTestCase()
{
    QVERIFY2(scratch.isValid(), qPrintable(scratch.errorString()));
    dir = scratch.path();
    QVERIFY(QDir().mkpath(dir + "/bin"));
    // The script may sit where an unprivileged user cannot read it: it runs from a copy.
    QVERIFY(QFile::copy(qEnvironmentVariable("QUORVEL_SOURCE_DIR") + "/scripts/setup.sh", dir + "/setup.sh"));
    // Only what the script needs; sudo is not among it.
    for (const char* tool : {"bash", "id", "grep"}) {
        const QString path = QStandardPaths::findExecutable(tool);
        QVERIFY2(!path.isEmpty(), tool);
        QVERIFY(QFile::link(path, dir + "/bin/" + tool));
    }
    QVERIFY(writeExecutable(dir + "/bin/dpkg-query", "#!/bin/sh\nexit 1\n"));
    QVERIFY(writeExecutable(dir + "/bin/apt-get", "#!/bin/sh\necho apt-get >>\"$(dirname \"$0\")/../apt-get.called\"\n"));
    QVERIFY(QFile::setPermissions(dir, QFile::permissions(dir) | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
    for (const QString& f : {dir + "/bin", dir + "/bin/dpkg-query", dir + "/bin/apt-get", dir + "/setup.sh"})
        QVERIFY(QFile::setPermissions(f, QFile::permissions(f) | QFile::ReadOther | QFile::ExeOther));
}

// Root is dropped to "nobody" for the run; a non-root test runs the script as itself.
Result TestSetup::runSetup(const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env;
    env.insert("PATH", dir + "/bin");
    env.insert("HOME", dir);
    p.setProcessEnvironment(env);
    QString program = dir + "/bin/bash";
    QStringList all = QStringList{dir + "/setup.sh"} + args;
    if (::geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable("setpriv");
        if (setpriv.isEmpty())
            return {};
        all = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", program} + all;
        program = setpriv;
    }
    p.start(program, all);
    Result r;
    if (!p.waitForStarted(20000) || !p.waitForFinished(60000)) {
        r.err = p.errorString();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    return r;
}

void TestSetup::noRootNoSudo_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("notListed");
    const QStringList runtime = {"cmake", "qtbase5-dev", "libqwt-qt5-dev", "dfu-util", "dpkg-dev"};
    const QStringList development = {"clang", "libbenchmark-dev", "libboost-dev", "imagemagick", "xdotool"};
    QTest::newRow("everything") << QStringList() << runtime + development << QStringList();
    QTest::newRow("--runtime") << QStringList{"--runtime"} << runtime << development;
}

void TestSetup::noRootNoSudo()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, notListed);
    QFile::remove(dir + "/apt-get.called");

    const Result r = runSetup(args);
    QVERIFY2(r.exitCode > 0, qPrintable(QString("exit %1: %2").arg(r.exitCode).arg(r.err)));
    QVERIFY2(!r.err.contains("command not found"), qPrintable(r.err));
    QVERIFY2(r.err.contains("as root"), qPrintable(r.err));
    // The command to run as root, with every missing package and no others.
    const QStringList lines = r.err.split('\n');
    const auto command = std::find_if(lines.cbegin(), lines.cend(),
                                      [](const QString& l) { return l.contains("apt-get install"); });
    QVERIFY2(command != lines.cend(), qPrintable(r.err));
    const QStringList words = command->split(' ', Qt::SkipEmptyParts);
    for (const QString& p : listed)
        QVERIFY2(words.contains(p), qPrintable(p + " missing from: " + *command));
    for (const QString& p : notListed)
        QVERIFY2(!words.contains(p), qPrintable(p + " not wanted in: " + *command));
    QVERIFY2(!QFile::exists(dir + "/apt-get.called"), "apt-get ran without root");
}

QTEST_GUILESS_MAIN(TestSetup)
#include "test_setup.moc"
