// quorvel-soak: the long-run soak and fault run. Runs the window (offscreen,
// in a child process of its own) against the simulated unit on a
// pseudo-terminal whose faults change every few seconds, and prints the
// figures of the run. Exit status 0 when the run met its targets.
//
//   quorvel-soak [--minutes M] [--workdir DIR] [--phase-seconds S]
//                [--sample-seconds S] [--judge-rss] [--verbose]
//
// The child role (--window --port PATH) is internal.

#include "app/mainwindow.h"
#include "link/frame.h"
#include "settings/settingsmanager.h"
#include "soakdriver.h"
#include "windowprobe.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QStyleFactory>
#include <QTextCodec>

#include <csignal>
#include <cstdio>
#include <cstring>

static int runWindow(int argc, char* argv[])
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resources);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    registerMessageTypes();

    QCommandLineParser parser;
    const QCommandLineOption windowOpt(QStringLiteral("window"));
    const QCommandLineOption portOpt(QStringLiteral("port"), QString(), QStringLiteral("path"));
    const QCommandLineOption sampleOpt(QStringLiteral("sample-seconds"), QString(), QStringLiteral("s"), QStringLiteral("2"));
    parser.addOptions({windowOpt, portOpt, sampleOpt});
    parser.process(app);
    const int sampleMs = qMax(1, parser.value(sampleOpt).toInt()) * 1000;

    {
        // The window reads the port name at start, as it would from a technician's settings.
        SettingsManager settings;
        settings.SetValue(QStringLiteral("VCom"), QStringLiteral("Connection"), parser.value(portOpt));
    }

    int code = 0;
    {
        MainWindow window;
        window.show();
        WindowProbe probe(window, sampleMs, stdout);
        QObject::connect(&probe, &WindowProbe::finished, &app, [](int c) { QCoreApplication::exit(c); });
        probe.start();
        code = app.exec();
    }
    // The window is gone, threads stopped and "SESSION CLOSED" written.
    std::puts("CLOSED");
    std::fflush(stdout);
    return code;
}

static int runDriver(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvel-soak"));
    // Writing to a window process that has just died must not end the driver.
    std::signal(SIGPIPE, SIG_IGN);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Long-run soak and fault run: the window against the simulated unit, whose faults\n"
        "(dropped and late replies, duplicated counters, wrong version, noise, hang-up and\n"
        "return) change every few seconds. Prints the figures of the run; exits non-zero on\n"
        "a crash or a stuck link."));
    parser.addHelpOption();
    const QCommandLineOption minutesOpt(QStringLiteral("minutes"), QStringLiteral("Length of the run (default 10)."),
                                        QStringLiteral("m"), QStringLiteral("10"));
    const QCommandLineOption workOpt(QStringLiteral("workdir"),
                                     QStringLiteral("Directory for the window's settings and logs (default ./soak-run); "
                                                    "cleared first if an earlier soak made it."),
                                     QStringLiteral("dir"), QStringLiteral("soak-run"));
    const QCommandLineOption phaseOpt(QStringLiteral("phase-seconds"), QStringLiteral("Time per fault phase (default 5)."),
                                      QStringLiteral("s"), QStringLiteral("5"));
    const QCommandLineOption sampleOpt(QStringLiteral("sample-seconds"),
                                       QStringLiteral("Time between the window's reports (default 2)."),
                                       QStringLiteral("s"), QStringLiteral("2"));
    const QCommandLineOption judgeOpt(QStringLiteral("judge-rss"),
                                      QStringLiteral("Fail when RSS grows by 2 MiB or more per 10 minutes."));
    const QCommandLineOption verboseOpt(QStringLiteral("verbose"), QStringLiteral("Print the window's link events."));
    parser.addOptions({minutesOpt, workOpt, phaseOpt, sampleOpt, judgeOpt, verboseOpt});
    parser.process(app);

    SoakOptions opt;
    bool ok1 = false, ok2 = false, ok3 = false;
    opt.minutes = parser.value(minutesOpt).toDouble(&ok1);
    opt.phaseSeconds = parser.value(phaseOpt).toInt(&ok2);
    opt.sampleSeconds = parser.value(sampleOpt).toInt(&ok3);
    if (!ok1 || !ok2 || !ok3 || opt.minutes <= 0 || opt.minutes > 7 * 24 * 60 || opt.phaseSeconds < 1 ||
        opt.sampleSeconds < 1 || opt.sampleSeconds > 10) {
        std::fprintf(stderr, "quorvel-soak: --minutes takes a positive number, --phase-seconds a whole number of "
                             "at least 1, --sample-seconds 1..10\n");
        return 2;
    }
    opt.workDir = QDir(parser.value(workOpt)).absolutePath();
    opt.judgeRss = parser.isSet(judgeOpt);
    opt.verbose = parser.isSet(verboseOpt);

    SoakDriver driver(opt);
    return driver.run();
}

int main(int argc, char* argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "--window") == 0)
        return runWindow(argc, argv);
    return runDriver(argc, argv);
}
