// CPU cost of the program's own code for one exchange with the controller.
//
// Receive: one status reply as the serial port delivers it, through frame
// cutting and the receive ring (the window's serial channel), the manager's
// acceptance (RxAssembler) and the window's dispatch with UpdateStatusData, on
// an offscreen window; a second variant lets the window repaint after each one.
// The same for the parameter image of the periodic parameter poll.
// The hand-over from the manager thread to the GUI thread (one queued call) is
// not part of it.
//
// Send: one status poll queued on a manager, framed by the command handler with
// counter and CRC, and written by the serial channel through QSerialPort to a
// pseudo-terminal (the event loop pass that writes it included).
//
// Runs in a scratch directory with its own settings; the program's diagnostic
// lines are counted, not printed.
#include "app/mainwindow.h"
#include "link/frame.h"
#include "link/vcom.h"
#include "protocol/icmdhandler.h"
#include "protocol/rxassembler.h"
#include "protocol/vcommanagerthread.h"
#include "ptypair.h"
#include "settings/settingsmanager.h"
#include "sim/simcontroller.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<long> logLines{0};

void countMessage(QtMsgType, const QMessageLogContext&, const QString&)
{
    logLines.fetch_add(1, std::memory_order_relaxed);
}

// Replies as the simulated unit sends them, with the counters a unit uses in
// turn: 1, 3, ..., 255. Status records are 125 ms apart, so the live values move.
std::vector<QByteArray> replies(uint8_t type)
{
    SimController unit;
    std::vector<QByteArray> frames;
    for (int i = 0; i < 128; ++i) {
        std::vector<uint8_t> frame;
        if (type == ID_STATUS) {
            const auto record = unit.statusRecord(int64_t(i) * 125);
            frame.assign(size_t(OFS_PAYLOAD), 0);
            frame.insert(frame.end(), record.begin(), record.end());
        } else {
            const param_t image = SimController::defaultParams();
            frame.assign(size_t(OFS_PAYLOAD), 0);
            frame.insert(frame.end(), image.bytes, image.bytes + sizeof image.bytes);
            frame[OFS_PAYLOAD] = SimController::KIND_IMAGE;
        }
        frame[OFS_TYPE] = type;
        sealFrame(frame.data(), int(frame.size()), uint8_t(2 * i + 1));
        frames.emplace_back(reinterpret_cast<const char*>(frame.data()), int(frame.size()));
    }
    return frames;
}

// The benchmark drives the window by hand: its connection attempts must not
// start a manager thread underneath.
void stopWindowTimers(MainWindow& window)
{
    const QList<QTimer*> timers = window.findChildren<QTimer*>();
    for (QTimer* timer : timers)
        timer->stop();
}

void receive(benchmark::State& state, uint8_t type, bool repaint)
{
    MainWindow window;
    window.show();
    stopWindowTimers(window);
    QCoreApplication::processEvents();

    VCom* port = window.serialChannel();
    RxAssembler rx;
    if (type == ID_PARAM) {
        // As in a session: a status record (motor connected) comes first. Its
        // counter, 255, comes before the images' 1.
        port->InjectReceived(replies(ID_STATUS).back());
        if (!rx.CollectFrom(port->Ring()) || rx.ProcessRxData().outcome != RxAssembler::Acceptance::Delivered) {
            state.SkipWithError("status frame not accepted");
            return;
        }
        window.procNewRxMessage(rx.Message());
        QCoreApplication::processEvents();
    }
    const std::vector<QByteArray> frames = replies(type);
    size_t next = 0;
    const long linesBefore = logLines.load();
    for (auto _ : state) {
        port->InjectReceived(frames[next]);
        if (!rx.CollectFrom(port->Ring())) {
            state.SkipWithError("no frame came through the ring");
            break;
        }
        if (rx.ProcessRxData().outcome != RxAssembler::Acceptance::Delivered) {
            state.SkipWithError("frame not accepted");
            break;
        }
        window.procNewRxMessage(rx.Message());
        if (repaint)
            QCoreApplication::processEvents();
        next = (next + 1) % frames.size();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["log_lines_per_frame"] =
        benchmark::Counter(double(logLines.load() - linesBefore), benchmark::Counter::kAvgIterations);
}

void BM_ReceiveStatusFrame(benchmark::State& state)
{
    receive(state, ID_STATUS, false);
}

void BM_ReceiveStatusFrameAndRepaint(benchmark::State& state)
{
    receive(state, ID_STATUS, true);
}

// The parameter image that the idle cycle asks for after every fifth status
// poll: both parameter pages are filled again (UpdateParamData).
void BM_ReceiveParamImage(benchmark::State& state)
{
    receive(state, ID_PARAM, false);
}

void BM_ReceiveParamImageAndRepaint(benchmark::State& state)
{
    receive(state, ID_PARAM, true);
}

void BM_SendRequest(benchmark::State& state)
{
    PtyPair line;
    if (!line.IsOk()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    SettingsManager settings;
    VCom port(&settings, [] { return QStringList(); });
    port.CreatePort();
    if (!port.OpenPort(line.SlavePath())) {
        state.SkipWithError("the serial channel did not open the pseudo-terminal");
        return;
    }
    int mode = VComManagerThread::SerialMode;
    VComManagerThread manager(nullptr, &port, &mode, &settings);
    ICmdHandler* handler = settings.GetCmdHandler();
    if (!handler) {
        state.SkipWithError("no command handler");
        return;
    }

    const MsgD_t poll = makeMsgD(uint8_t(handler->GetPollType()));
    uint8_t counter = 0;
    int64_t bytesSent = 0;
    int64_t bytesSeen = 0;
    int64_t sinceDrain = 0;
    const long linesBefore = logLines.load();
    for (auto _ : state) {
        manager.QueueMessage(poll);
        MsgD_t tx = poll;
        uint32_t flags = 0;
        handler->PrcCmdToDevice(&tx, &flags);
        const QByteArray frame = encodeFrame(tx, counter);
        port.procSerialDataTransfer(frame, true);
        QCoreApplication::processEvents();  // QSerialPort writes from the event loop
        bytesSent += frame.size();
        if (++sinceDrain == 64) {
            state.PauseTiming();
            bytesSeen += line.ReadNow().size();
            manager.ForceParamsToDevice({}, param_t{});  // empties the queue of polls
            sinceDrain = 0;
            state.ResumeTiming();
        }
    }
    QCoreApplication::processEvents();
    bytesSeen += line.Read(int(bytesSent - bytesSeen), 20000).size();
    if (bytesSeen != bytesSent)
        state.SkipWithError("not every frame reached the line");
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["log_lines_per_frame"] =
        benchmark::Counter(double(logLines.load() - linesBefore), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_ReceiveStatusFrame)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_ReceiveStatusFrameAndRepaint)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_ReceiveParamImage)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_ReceiveParamImageAndRepaint)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_SendRequest)->Unit(benchmark::kNanosecond);

// A scratch working directory and settings location, so the session log and
// the settings file of the window go there and not into the user's.
QString enterScratchDirectory()
{
    char pattern[] = "/tmp/quorvel-bench-XXXXXX";
    const char* dir = ::mkdtemp(pattern);
    if (!dir)
        return QString();
    const QByteArray path(dir);
    ::setenv("XDG_CONFIG_HOME", (path + "/config").constData(), 1);
    ::setenv("XDG_CONFIG_DIRS", (path + "/xdg").constData(), 1);
    if (::chdir(dir) != 0)
        return QString();
    return QString::fromLocal8Bit(path);
}

} // namespace

int main(int argc, char** argv)
{
    const QString scratch = enterScratchDirectory();
    if (scratch.isEmpty())
        return 1;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    int rc = 0;
    {
        QApplication app(argc, argv);
        Q_INIT_RESOURCE(resources);
        registerMessageTypes();
        qInstallMessageHandler(countMessage);
        rc = benchmark::RunSpecifiedBenchmarks() > 0 ? 0 : 1;
        benchmark::Shutdown();
    }
    QDir(scratch).removeRecursively();
    return rc;
}
