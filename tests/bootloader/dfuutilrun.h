#ifndef DFUUTILRUN_H
#define DFUUTILRUN_H

// Runs the real dfu-util against the simulated boot loader the way the
// program does: by bare name on PATH, with the stand-in's bin folder first,
// and the unit's state folder in QUORVEL_DFU_STATE of the child only.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

struct DfuUtilRun {
    int exitCode = -1;
    bool finished = false;
    QByteArray out;
    QByteArray err;

    // The last line printed, progress bars (carriage returns) split too.
    static QByteArray lastLine(QByteArray text)
    {
        text.replace('\r', '\n');
        const QList<QByteArray> lines = text.trimmed().split('\n');
        return lines.isEmpty() ? QByteArray() : lines.last().trimmed();
    }
};

// Puts the stand-in's dfu-util first on this process's PATH, as the window would find it.
inline void useStandInDfuUtil()
{
    const QByteArray bin = DFU_STANDIN_BIN;
    const QByteArray path = qgetenv("PATH");
    if (!path.startsWith(bin + ':'))
        qputenv("PATH", bin + ':' + path);
}

// Writes payload to path and appends the DFU suffix with the real dfu-suffix.
inline bool makeDfuImage(const QString& path, const QByteArray& payload)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(payload) != payload.size())
        return false;
    f.close();
    QProcess suffix;
    suffix.start(QStringLiteral("dfu-suffix"), {"-v", "3f41", "-p", "6a2c", "-a", path});
    return suffix.waitForFinished(60000) && suffix.exitStatus() == QProcess::NormalExit && suffix.exitCode() == 0;
}

// A payload that differs at every block, so lost or reordered blocks show.
inline QByteArray firmwarePayload(int size)
{
    QByteArray p(size, '\0');
    for (int i = 0; i < size; ++i)
        p[i] = char((i * 131 + i / 1024) & 0xFF);
    return p;
}

inline DfuUtilRun runDfuUtil(const QString& stateFolder, const QString& image, int timeoutMs = 120000)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORVEL_DFU_STATE"), stateFolder);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("dfu-util"), {"-R", "-d", "3f41:6a2c", "-D", image});
    DfuUtilRun r;
    r.finished = p.waitForFinished(timeoutMs);
    if (!r.finished) {
        p.kill();
        p.waitForFinished(10000);
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

#endif
