// quorvel-firmware-soak: whole firmware transactions of the window against the
// simulated unit and its boot loader, the boot loader's faults cycling. Prints
// one line per transaction and a table; exit status 0 when every verdict the
// window showed was right, nothing hung and the unit runs firmware at the end.
//
//   quorvel-firmware-soak [--transactions N] [--workdir DIR] [--settle-ms MS]
//                         [--return-ms MS] [--reply-ms MS] [--limit-s S]
//
// The window runs in this process (offscreen), with its settings, session log
// and dfu-util's output files under DIR.

#include "bootloader/dfuutilrun.h"
#include "firmwaresoak.h"
#include "link/frame.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QStyleFactory>
#include <QTextCodec>

#include <cstdio>
#include <sys/stat.h>

namespace {

const char* const kMarker = ".quorvel-firmware-soak";

// Only ever clears a directory an earlier firmware soak made.
bool prepareWorkDir(const QString& path)
{
    QDir dir(path);
    if (dir.exists() && !dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (!QFileInfo::exists(dir.filePath(QLatin1String(kMarker)))) {
            std::fprintf(stderr, "quorvel-firmware-soak: %s is not empty and not an earlier run's directory\n",
                         qPrintable(path));
            return false;
        }
        if (!dir.removeRecursively()) {
            std::fprintf(stderr, "quorvel-firmware-soak: cannot clear %s\n", qPrintable(path));
            return false;
        }
    }
    for (const char* sub : {"config", "xdg", "runtime", "work", "dfu-state"}) {
        if (!dir.mkpath(QLatin1String(sub))) {
            std::fprintf(stderr, "quorvel-firmware-soak: cannot make %s/%s\n", qPrintable(path), sub);
            return false;
        }
    }
    ::chmod(QFile::encodeName(dir.filePath(QStringLiteral("runtime"))).constData(), 0700);
    QFile marker(dir.filePath(QLatin1String(kMarker)));
    return marker.open(QIODevice::WriteOnly);
}

QString argValue(int argc, char* argv[], const char* name, const QString& fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], name) == 0)
            return QString::fromLocal8Bit(argv[i + 1]);
    return fallback;
}

} // namespace

int main(int argc, char* argv[])
{
    // The environment is the window's and dfu-util's: set before any thread runs.
    const QString workDir =
        QDir(argValue(argc, argv, "--workdir", QStringLiteral("firmware-soak"))).absolutePath();
    if (!prepareWorkDir(workDir))
        return 2;
    const QDir dir(workDir);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dir.filePath(QStringLiteral("xdg"))));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.filePath(QStringLiteral("runtime"))));
    qputenv("QUORVEL_DFU_STATE", QFile::encodeName(dir.filePath(QStringLiteral("dfu-state"))));
    useStandInDfuUtil();
    if (!QDir::setCurrent(dir.filePath(QStringLiteral("work")))) {
        std::fprintf(stderr, "quorvel-firmware-soak: cannot enter %s/work\n", qPrintable(workDir));
        return 2;
    }

    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resources);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    registerMessageTypes();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Whole firmware transactions against the simulated unit"));
    parser.addHelpOption();
    const QCommandLineOption countOpt(QStringLiteral("transactions"), QStringLiteral("How many."), QStringLiteral("n"),
                                      QStringLiteral("50"));
    const QCommandLineOption workOpt(QStringLiteral("workdir"), QStringLiteral("Scratch folder."), QStringLiteral("dir"));
    const QCommandLineOption settleOpt(QStringLiteral("settle-ms"), QStringLiteral("Boot loader settle wait."),
                                       QStringLiteral("ms"), QStringLiteral("1500"));
    const QCommandLineOption returnOpt(QStringLiteral("return-ms"), QStringLiteral("Wait for the unit's port."),
                                       QStringLiteral("ms"), QStringLiteral("20000"));
    const QCommandLineOption replyOpt(QStringLiteral("reply-ms"), QStringLiteral("Wait for the unit's replies."),
                                      QStringLiteral("ms"), QStringLiteral("20000"));
    const QCommandLineOption limitOpt(QStringLiteral("limit-s"), QStringLiteral("Bound of one transaction."),
                                      QStringLiteral("s"), QStringLiteral("300"));
    parser.addOptions({countOpt, workOpt, settleOpt, returnOpt, replyOpt, limitOpt});
    parser.process(app);

    FirmwareSoakOptions opt;
    opt.transactions = qMax(1, parser.value(countOpt).toInt());
    opt.workDir = workDir;
    opt.stateFolder = dir.filePath(QStringLiteral("dfu-state"));
    opt.settleMs = qMax(0, parser.value(settleOpt).toInt());
    opt.returnMs = qMax(1000, parser.value(returnOpt).toInt());
    opt.replyMs = qMax(1000, parser.value(replyOpt).toInt());
    opt.transactionLimitMs = qMax(10, parser.value(limitOpt).toInt()) * 1000;

    FirmwareSoak soak(opt);
    return soak.run();
}
