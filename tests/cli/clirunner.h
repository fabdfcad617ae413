#ifndef CLIRUNNER_H
#define CLIRUNNER_H

// Runs the built quorvel-cli as a process, against a quorvel-sim on a
// pseudo-terminal or with --offline, in the test's scratch folder.

#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

struct CliRun {
    int exitCode = -1;
    bool finished = false;
    QByteArray out;
    QByteArray err;
    QJsonObject json() const;  // standard output as a JSON document
    QString describe() const;  // exit code and both streams, for failure messages
};

class SimulatedUnit
{
public:
    ~SimulatedUnit();
    // Starts quorvel-sim with `arguments`; false when it gave no path.
    bool start(const QStringList& arguments = {});
    QString path() const { return ptyPath; }
    void stop();
    // Stops the unit and returns what it printed after its path (see --log-writes).
    QByteArray stopAndReadOutput();

private:
    std::unique_ptr<QProcess> process;
    QString ptyPath;
};

QString cliProgram();
QString simProgram();
// The word of the service note's line for a page ("Protected parameters").
QString serviceWord(const QString& page);

// Runs quorvel-cli with `arguments`, standard input `input`, extra environment.
CliRun runCli(const QStringList& arguments, const QByteArray& input = QByteArray(),
              const QProcessEnvironment& extra = QProcessEnvironment(), int timeoutMs = 60000);
// Starts it and returns the process, for tests that act while it runs.
std::unique_ptr<QProcess> startCli(const QStringList& arguments,
                                   const QProcessEnvironment& extra = QProcessEnvironment());
CliRun finishCli(QProcess& process, int timeoutMs = 60000);

#endif
