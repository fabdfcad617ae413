// quorvel-sim: a simulated lens-motor controller on a pseudo-terminal.
// The first line of standard output is the path a client opens; the program
// serves until SIGINT or SIGTERM. After ID_STM_PROG the unit leaves the
// terminal for its DFU boot loader, which dfu-util reaches through the stand-in
// libusb (sim/bootloader), and comes back on the same --link after a flash.

#include "sim/bootloader/bootloaderswitch.h"
#include "sim/ptyserver.h"
#include "sim/simcontroller.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A self-pipe: the signal handler writes one byte to the write end, and a QSocketNotifier on the
// read end quits the event loop, so no Qt call ever runs inside the handler.
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    // write() may be called from a signal handler. Its result is dropped: if the non-blocking pipe
    // is full, a wake-up byte is already waiting.
    const char c = 1;
    const ssize_t ignored = ::write(signalPipe[1], &c, 1);
    (void)ignored;
}

bool installSignalHandlers()
{
    // O_CLOEXEC keeps the pipe out of programs this process executes; O_NONBLOCK keeps the handler
    // from blocking on a full pipe.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART lets system calls interrupted by SIGINT or SIGTERM resume instead of failing with
    // EINTR.
    sa.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &sa, nullptr) == 0 && ::sigaction(SIGTERM, &sa, nullptr) == 0;
}

// One integer option: its parsed value goes into *target, and anything below minimum is rejected.
// Every entry in the table below uses minimum 0.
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
        "until SIGINT or SIGTERM. \"Every N\" options act on replies N, 2N, 3N, ...\n"
        "After the boot-loader command the terminal goes away and the unit's DFU boot\n"
        "loader appears to dfu-util run with the stand-in libusb (dfu-standin/bin/dfu-util)\n"
        "and the same state folder; after a complete download and reset the unit comes\n"
        "back on --link with its build number one higher and factory parameters.\n"
        "--dfu-* options set the boot loader's faults; a driver may rewrite the folder's\n"
        "faults file between downloads."));
    parser.addHelpOption();

    // The structs supply the defaults, so an option that is not given leaves the struct's own
    // value in place.
    SimFaults faults;
    SimUnit unit;
    // Held as int while parsing so the 0..255 check below can run before the value is narrowed to
    // uint8_t.
    int hwRevision = unit.hardwareRevision;
    int wrongVersion = faults.wrongVersion;
    int seed = int(faults.seed);
    BootLoaderFaults dfuFaults;
    // Given in seconds on the command line; converted to milliseconds only after the one-day
    // check.
    int appearAfterS = 0;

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
    const QCommandLineOption logWritesOpt(QStringLiteral("log-writes"),
        QStringLiteral("On exit, print every parameter write (\"write <id> <value>\") and command\n"
                       "(\"command <code>\") the unit received, one a line, to standard output."));
    const QCommandLineOption knobStopsOpt(QStringLiteral("knob-end-stops"),
        QStringLiteral("Turn the knob like a technician calibrating it: 6 s at the clockwise end stop\n"
                       "(reading 90), 3 s to the anticlockwise one (3900), 6 s there, 3 s back."));

    const QCommandLineOption dfuStateOpt(QStringLiteral("dfu-state"),
        QStringLiteral("Boot loader state folder shared with the stand-in libusb (default: $QUORVEL_DFU_STATE,\n"
                       "else $XDG_RUNTIME_DIR/quorvel-sim-dfu, else /tmp/quorvel-sim-dfu-<uid>)."),
        QStringLiteral("dir"));
    const QCommandLineOption dfuAbsentOpt(QStringLiteral("dfu-absent"),
        QStringLiteral("The boot loader never shows up on USB."));
    const QCommandLineOption dfuLeaveOpt(QStringLiteral("dfu-leave-after-last-block"),
        QStringLiteral("The boot loader flashes and drops off the bus right after the end of the image."));
    const QCommandLineOption dfuReenumerateOpt(QStringLiteral("dfu-reenumerate"),
        QStringLiteral("The boot loader comes back under a new address on reset (LIBUSB_ERROR_NOT_FOUND)."));
    const QCommandLineOption dfuIdentityOpt(QStringLiteral("dfu-identity"),
        QStringLiteral("Instead of the boot loader, another vendor's DFU-capable gadget (running its\n"
                       "application) shows up, e.g. 0483:df11."), QStringLiteral("vid:pid"));

    std::vector<IntOption> ints = {
        {QCommandLineOption(QStringLiteral("drop-every"), QStringLiteral("Drop every <n>th reply."), QStringLiteral("n")), &faults.dropEvery, 0},
        {QCommandLineOption(QStringLiteral("late-every"), QStringLiteral("Hold back every <n>th reply."), QStringLiteral("n")), &faults.lateEvery, 0},
        {QCommandLineOption(QStringLiteral("late-ms"), QStringLiteral("Delay of a held-back reply, in ms."), QStringLiteral("ms")), &faults.lateDelayMs, 0},
        {QCommandLineOption(QStringLiteral("duplicate-every"), QStringLiteral("Every <n>th reply repeats the previous counter."), QStringLiteral("n")), &faults.duplicateEvery, 0},
        {QCommandLineOption(QStringLiteral("wrong-version-every"), QStringLiteral("Every <n>th reply carries a wrong version byte."), QStringLiteral("n")), &faults.wrongVersionEvery, 0},
        {QCommandLineOption(QStringLiteral("wrong-version"), QStringLiteral("The wrong version byte (default 2)."), QStringLiteral("v")), &wrongVersion, 0},
        {QCommandLineOption(QStringLiteral("noise"), QStringLiteral("Up to <n> random bytes before and after each reply."), QStringLiteral("n")), &faults.noiseMax, 0},
        {QCommandLineOption(QStringLiteral("cut-short-every"), QStringLiteral("Every <n>th reply stops part-way (see --cut-short-bytes)."), QStringLiteral("n")), &faults.cutShortEvery, 0},
        {QCommandLineOption(QStringLiteral("cut-short-bytes"), QStringLiteral("Bytes of a reply cut short that are sent (default 50)."), QStringLiteral("n")), &faults.cutShortBytes, 0},
        {QCommandLineOption(QStringLiteral("split-gap-ms"), QStringLiteral("Time between the pieces of a split reply (default 2)."), QStringLiteral("ms")), &faults.splitGapMs, 0},
        {QCommandLineOption(QStringLiteral("hangup-after"), QStringLiteral("Hang the line up after every <n>th reply."), QStringLiteral("n")), &faults.hangupAfter, 0},
        {QCommandLineOption(QStringLiteral("hangup-ms"), QStringLiteral("How long the line stays down (default 1000)."), QStringLiteral("ms")), &faults.hangupMs, 0},
        {QCommandLineOption(QStringLiteral("seed"), QStringLiteral("Seed of the random faults (default 1)."), QStringLiteral("n")), &seed, 0},
        {QCommandLineOption(QStringLiteral("hw-revision"), QStringLiteral("Hardware revision in the status record (default 10)."), QStringLiteral("n")), &hwRevision, 0},
        {QCommandLineOption(QStringLiteral("dfu-appear-after"), QStringLiteral("The boot loader shows up <s> seconds after the unit entered it."), QStringLiteral("s")), &appearAfterS, 0},
        {QCommandLineOption(QStringLiteral("dfu-write-error-block"), QStringLiteral("Block <n> of a download fails to program (errWRITE, dfuERROR)."), QStringLiteral("n")), &dfuFaults.writeErrorBlock, 0},
        {QCommandLineOption(QStringLiteral("dfu-busy"), QStringLiteral("Each block is reported busy (dfuDNBUSY) <n> times before it is written."), QStringLiteral("n")), &dfuFaults.busyPolls, 0},
        {QCommandLineOption(QStringLiteral("dfu-silent-block"), QStringLiteral("The boot loader stops answering at block <n>; transfers time out."), QStringLiteral("n")), &dfuFaults.silentFromBlock, 0},
    };

    parser.addOption(linkOpt);
    parser.addOption(echoOpt);
    parser.addOption(dropProbOpt);
    parser.addOption(splitOpt);
    parser.addOption(pairOpt);
    parser.addOption(externalOpt);
    parser.addOption(slaveOpt);
    parser.addOption(knobStopsOpt);
    parser.addOption(logWritesOpt);
    // Boot loader options last, together.
    auto isDfu = [](const IntOption& o) { return o.option.names().first().startsWith(QLatin1String("dfu-")); };
    for (const auto& o : ints)
        if (!isDfu(o))
            parser.addOption(o.option);
    for (const auto* o : {&dfuStateOpt, &dfuAbsentOpt, &dfuLeaveOpt, &dfuReenumerateOpt, &dfuIdentityOpt})
        parser.addOption(*o);
    for (const auto& o : ints)
        if (isDfu(o))
            parser.addOption(o.option);
    // process() handles --help and unknown options itself and ends the program in those cases.
    parser.process(app);

    // Every integer option that is set must parse as a whole number no smaller than its minimum;
    // e.g. --drop-every -1 or --seed x exits with status 2 before anything starts.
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
    // The table holds only lower bounds, so the byte-sized values get their upper bound checked
    // here.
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
    // Capping at a day keeps the milliseconds within int: 86400 s times 1000 is 86,400,000.
    if (appearAfterS > 24 * 3600) {
        std::fprintf(stderr, "quorvel-sim: --dfu-appear-after takes at most a day\n");
        return 2;
    }
    dfuFaults.appearAfterMs = appearAfterS * 1000;
    dfuFaults.absent = parser.isSet(dfuAbsentOpt);
    dfuFaults.leaveAfterLastBlock = parser.isSet(dfuLeaveOpt);
    dfuFaults.reenumerateOnReset = parser.isSet(dfuReenumerateOpt);
    if (parser.isSet(dfuIdentityOpt)) {
        // fromText ignores a malformed value and keeps the default identity. A result equal to the
        // default therefore means either a bad value or the default spelled out, and the
        // case-insensitive compare tells the two apart: "xyz" is rejected, "3F41:6A2C" accepted.
        const BootLoaderFaults parsed = BootLoaderFaults::fromText("identity=" + parser.value(dfuIdentityOpt).toStdString());
        if (parsed.vendor == dfuFaults.vendor && parsed.product == dfuFaults.product
            && parser.value(dfuIdentityOpt).compare(QLatin1String("3f41:6a2c"), Qt::CaseInsensitive) != 0) {
            std::fprintf(stderr, "quorvel-sim: --dfu-identity takes four hex digits, a colon and four more\n");
            return 2;
        }
        dfuFaults.vendor = parsed.vendor;
        dfuFaults.product = parsed.product;
    }
    faults.echoCounter = parser.isSet(echoOpt);
    faults.splitWrites = parser.isSet(splitOpt);
    faults.pairReplies = parser.isSet(pairOpt);
    faults.wrongVersion = uint8_t(wrongVersion);
    faults.seed = uint32_t(seed);
    unit.hardwareRevision = uint8_t(hwRevision);
    unit.externalControl = parser.isSet(externalOpt);
    // --slave gives source 0; without it the unit reports 1.
    unit.source = parser.isSet(slaveOpt) ? 0 : 1;
    unit.knobEndStops = parser.isSet(knobStopsOpt);

    // Installed before the server starts: a signal arriving before exec leaves its byte in the
    // pipe, and the notifier created below fires once the loop runs.
    if (!installSignalHandlers()) {
        std::perror("quorvel-sim: signal handlers");
        return 1;
    }
    // With SIGPIPE ignored, a write to a terminal or pipe whose reader has gone fails with EPIPE
    // instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    SimController controller(faults, unit);
    PtyServer server(&controller);
    if (!server.start(parser.value(linkOpt))) {
        std::fprintf(stderr, "quorvel-sim: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    // A hang-up fault without --link gives the client no stable name to reopen, so the user is
    // warned.
    if (faults.hangupAfter > 0 && !parser.isSet(linkOpt))
        std::fprintf(stderr, "quorvel-sim: without --link the terminal comes back under a new name after a hang-up\n");

    // The option wins; otherwise defaultPath() decides, converted with the file-name codec the
    // folder accessor uses.
    const QString dfuState = parser.isSet(dfuStateOpt) ? parser.value(dfuStateOpt)
                                                       : QFile::decodeName(QByteArray::fromStdString(BootLoaderState::defaultPath()));
    // The server doubles as the unit's line, so the switch can take the terminal away and bring it
    // back.
    BootLoaderSwitch bootLoader(&controller, &server, dfuState);
    // The folder is cleared and the faults are written before the path is printed, so a client
    // that starts on that line finds a fresh state folder.
    if (!bootLoader.start(dfuFaults)) {
        std::fprintf(stderr, "quorvel-sim: %s\n", qPrintable(bootLoader.errorString()));
        return 1;
    }
    QObject::connect(&bootLoader, &BootLoaderSwitch::enteredBootLoader, [&bootLoader] {
        std::fprintf(stderr, "quorvel-sim: unit left the line for its boot loader (state in %s)\n",
                     qPrintable(bootLoader.folder()));
    });
    QObject::connect(&bootLoader, &BootLoaderSwitch::flashed, [](quint64 bytes, int build) {
        std::fprintf(stderr, "quorvel-sim: firmware flashed (%llu bytes); unit restarts with build %d\n",
                     static_cast<unsigned long long>(bytes), build);
    });

    // Printed only after both the terminal and the state folder are ready, and flushed because
    // stdout may be a pipe whose reader waits for this first line.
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

    // exec returns once the signal notifier calls quit; its result becomes the exit status after
    // cleanup.
    const int rc = app.exec();
    server.stop();
    // What reached the unit, for tests of programs that must not write.
    if (parser.isSet(logWritesOpt)) {
        // Printed after stop(), so the list covers everything the unit received while serving.
        for (const SimParamWrite& w : controller.paramWrites())
            std::printf("write %d %d\n", w.identifier, int(w.value));
        for (uint16_t code : controller.commands())
            std::printf("command %u\n", unsigned(code));
        std::fflush(stdout);
    }
    return rc;
}
