// quorvel-sim: a simulated lens-motor controller on a pseudo-terminal.
// The first line of standard output is the path a client opens; the program
// serves until SIGINT or SIGTERM.

#include "sim/ptyserver.h"
#include "sim/simcontroller.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    const ssize_t ignored = ::write(signalPipe[1], &c, 1);
    (void)ignored;
}

bool installSignalHandlers()
{
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &sa, nullptr) == 0 && ::sigaction(SIGTERM, &sa, nullptr) == 0;
}

struct IntOption {
    QCommandLineOption option;
    int* target;
    int minimum;
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvel-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Simulated lens-motor controller on a pseudo-terminal.\n"
        "Prints the path to open as the first line of standard output and serves\n"
        "until SIGINT or SIGTERM. \"Every N\" options act on replies N, 2N, 3N, ..."));
    parser.addHelpOption();

    SimFaults faults;
    SimUnit unit;
    int hwRevision = unit.hardwareRevision;
    int wrongVersion = faults.wrongVersion;
    int seed = int(faults.seed);

    const QCommandLineOption linkOpt(QStringLiteral("link"),
        QStringLiteral("Keep a symbolic link at <path> to the current terminal; it survives hang-ups."),
        QStringLiteral("path"));
    const QCommandLineOption echoOpt(QStringLiteral("echo-counter"),
        QStringLiteral("Replies carry the request's counter instead of the unit's own."));
    const QCommandLineOption dropProbOpt(QStringLiteral("drop-probability"),
        QStringLiteral("Drop each reply with probability <p> (0..1)."), QStringLiteral("p"));
    const QCommandLineOption splitOpt(QStringLiteral("split"),
        QStringLiteral("Write replies in pieces of at most 64 bytes."));
    const QCommandLineOption pairOpt(QStringLiteral("pair"),
        QStringLiteral("Hold each reply back until the next one; write both at once."));
    const QCommandLineOption externalOpt(QStringLiteral("external-control"),
        QStringLiteral("Report external (RS232) control in the status record."));
    const QCommandLineOption slaveOpt(QStringLiteral("slave"),
        QStringLiteral("Report the command source as slave instead of master."));
    const QCommandLineOption knobStopsOpt(QStringLiteral("knob-end-stops"),
        QStringLiteral("Turn the knob like a technician calibrating it: 6 s at the clockwise end stop\n"
                       "(reading 90), 3 s to the anticlockwise one (3900), 6 s there, 3 s back."));

    std::vector<IntOption> ints = {
        {QCommandLineOption(QStringLiteral("drop-every"), QStringLiteral("Drop every <n>th reply."), QStringLiteral("n")), &faults.dropEvery, 0},
        {QCommandLineOption(QStringLiteral("late-every"), QStringLiteral("Hold back every <n>th reply."), QStringLiteral("n")), &faults.lateEvery, 0},
        {QCommandLineOption(QStringLiteral("late-ms"), QStringLiteral("Delay of a held-back reply, in ms."), QStringLiteral("ms")), &faults.lateDelayMs, 0},
        {QCommandLineOption(QStringLiteral("duplicate-every"), QStringLiteral("Every <n>th reply repeats the previous counter."), QStringLiteral("n")), &faults.duplicateEvery, 0},
        {QCommandLineOption(QStringLiteral("wrong-version-every"), QStringLiteral("Every <n>th reply carries a wrong version byte."), QStringLiteral("n")), &faults.wrongVersionEvery, 0},
        {QCommandLineOption(QStringLiteral("wrong-version"), QStringLiteral("The wrong version byte (default 2)."), QStringLiteral("v")), &wrongVersion, 0},
        {QCommandLineOption(QStringLiteral("noise"), QStringLiteral("Up to <n> random bytes before and after each reply."), QStringLiteral("n")), &faults.noiseMax, 0},
        {QCommandLineOption(QStringLiteral("split-gap-ms"), QStringLiteral("Time between the pieces of a split reply (default 2)."), QStringLiteral("ms")), &faults.splitGapMs, 0},
        {QCommandLineOption(QStringLiteral("hangup-after"), QStringLiteral("Hang the line up after every <n>th reply."), QStringLiteral("n")), &faults.hangupAfter, 0},
        {QCommandLineOption(QStringLiteral("hangup-ms"), QStringLiteral("How long the line stays down (default 1000)."), QStringLiteral("ms")), &faults.hangupMs, 0},
        {QCommandLineOption(QStringLiteral("seed"), QStringLiteral("Seed of the random faults (default 1)."), QStringLiteral("n")), &seed, 0},
        {QCommandLineOption(QStringLiteral("hw-revision"), QStringLiteral("Hardware revision in the status record (default 10)."), QStringLiteral("n")), &hwRevision, 0},
    };

    parser.addOption(linkOpt);
    parser.addOption(echoOpt);
    parser.addOption(dropProbOpt);
    parser.addOption(splitOpt);
    parser.addOption(pairOpt);
    parser.addOption(externalOpt);
    parser.addOption(slaveOpt);
    parser.addOption(knobStopsOpt);
    for (const auto& o : ints)
        parser.addOption(o.option);
    parser.process(app);

    for (const auto& o : ints) {
        if (!parser.isSet(o.option))
            continue;
        bool ok = false;
        const int v = parser.value(o.option).toInt(&ok);
        if (!ok || v < o.minimum) {
            std::fprintf(stderr, "quorvel-sim: --%s needs a whole number of at least %d\n",
                         qPrintable(o.option.names().first()), o.minimum);
            return 2;
        }
        *o.target = v;
    }
    if (wrongVersion > 255 || hwRevision > 255) {
        std::fprintf(stderr, "quorvel-sim: --wrong-version and --hw-revision take 0..255\n");
        return 2;
    }
    if (parser.isSet(dropProbOpt)) {
        bool ok = false;
        faults.dropProbability = parser.value(dropProbOpt).toDouble(&ok);
        if (!ok || faults.dropProbability < 0.0 || faults.dropProbability > 1.0) {
            std::fprintf(stderr, "quorvel-sim: --drop-probability takes a number from 0 to 1\n");
            return 2;
        }
    }
    faults.echoCounter = parser.isSet(echoOpt);
    faults.splitWrites = parser.isSet(splitOpt);
    faults.pairReplies = parser.isSet(pairOpt);
    faults.wrongVersion = uint8_t(wrongVersion);
    faults.seed = uint32_t(seed);
    unit.hardwareRevision = uint8_t(hwRevision);
    unit.externalControl = parser.isSet(externalOpt);
    unit.source = parser.isSet(slaveOpt) ? 0 : 1;
    unit.knobEndStops = parser.isSet(knobStopsOpt);

    if (!installSignalHandlers()) {
        std::perror("quorvel-sim: signal handlers");
        return 1;
    }
    std::signal(SIGPIPE, SIG_IGN);

    SimController controller(faults, unit);
    PtyServer server(&controller);
    if (!server.start(parser.value(linkOpt))) {
        std::fprintf(stderr, "quorvel-sim: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    if (faults.hangupAfter > 0 && !parser.isSet(linkOpt))
        std::fprintf(stderr, "quorvel-sim: without --link the terminal comes back under a new name after a hang-up\n");

    std::printf("%s\n", qPrintable(server.clientPath()));
    std::fflush(stdout);

    QObject::connect(&server, &PtyServer::lineDown, [] {
        std::fprintf(stderr, "quorvel-sim: line hung up\n");
    });
    QObject::connect(&server, &PtyServer::lineUp, [](const QString& path) {
        std::fprintf(stderr, "quorvel-sim: line back at %s\n", qPrintable(path));
    });

    QSocketNotifier stopNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });

    const int rc = app.exec();
    server.stop();
    return rc;
}
