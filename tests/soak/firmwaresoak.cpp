/*
 * Drives the real main window through repeated firmware downloads against a simulated unit and
 * boot loader, and checks each verdict the window shows against what the unit actually went
 * through. run starts the unit, the boot-loader switch and the window, then calls runTransaction
 * for each index. runTransaction sets the class's faults through prepareUnit, clicks the download
 * button and waits until the window is idle with a result box answered. A 20 ms timer answers each
 * modal box, and a watchdog thread ends the process if the GUI thread stops returning. The first
 * hang text ends the loop, and the tally then prints its results and gives the exit code.
 */
#include "firmwaresoak.h"

#include "bootloader/dfuutilrun.h"
#include "console/snapshotfile.h"
#include "ui_mainwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

constexpr int kStartLimitMs = 120000;
constexpr int kConnectLimitMs = 60000;
// A verdict can come before the boot loader's switch has seen the flashed file.
constexpr int kAfterVerdictMs = 1200;
// The payload size is the same for every transaction, and the whole-image check compares against
// exactly this many bytes.
constexpr int kImageBytes = 12000;  // 12 blocks of 1024

// Gives the text for the window's phase in the hang message when a transaction does not end in
// time.
const char* phaseName(MainWindow::FirmwarePhase p)
{
    switch (p) {
    case MainWindow::FirmwarePhase::Idle: return "idle";
    case MainWindow::FirmwarePhase::TakingSnapshot: return "taking the snapshot";
    case MainWindow::FirmwarePhase::Preparing: return "preparing the image";
    case MainWindow::FirmwarePhase::Downloading: return "downloading";
    case MainWindow::FirmwarePhase::WaitingForUnit: return "waiting for the unit";
    case MainWindow::FirmwarePhase::CheckingUnit: return "checking the unit";
    case MainWindow::FirmwarePhase::Restoring: return "restoring";
    case MainWindow::FirmwarePhase::Concluding: return "concluding";

    }
    return "?";
}

// Ends the process when the GUI thread itself is stuck (no timer runs then).
class Watchdog
{
public:
    // The thread starts in the constructor, and because thread is declared last, deadline, the
    // mutex, the condition and stop all exist before watch runs.
    Watchdog() : thread([this] { watch(); }) {}
    // stop is set under the lock and the thread is woken, so join returns at once rather than
    // after a full one-second wait.
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        wake.notify_all();
        thread.join();
    }
    // Called from the GUI thread, while the watcher reads the atomic deadline; re-arming moves the
    // limit forward, and 0 means not armed.
    void arm(qint64 limitMs) { deadline = nowMs() + limitMs; }

private:
    static qint64 nowMs()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void watch()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!stop) {
            // Wakes each second, or when notified, to check the deadline; _Exit ends the process
            // without running destructors, because the thread that would run them is the one that
            // is stuck.
            wake.wait_for(lock, std::chrono::seconds(1));
            const qint64 d = deadline.load();
            if (!stop && d > 0 && nowMs() > d) {
                std::fprintf(stdout, "\nFIRMWARE SOAK FAILED: hang (the window's thread stopped turning)\n");
                std::fflush(stdout);
                std::_Exit(1);
            }
        }
    }
    std::atomic<qint64> deadline{0};
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::thread thread;
};

} // namespace

FirmwareSoak::FirmwareSoak(const FirmwareSoakOptions& options)
    : opt(options), payload(firmwarePayload(kImageBytes)), bootLoader(&unit.controller, &unit.server, options.stateFolder)
{
    clock.start();
    answerTimer.setInterval(20);
    connect(&answerTimer, &QTimer::timeout, this, &FirmwareSoak::answerModal);
    // The count of flashed signals lets runTransaction compare the value before and after each
    // download.
    connect(&bootLoader, &BootLoaderSwitch::flashed, this, [this] { ++flashedSignals; });
}

FirmwareSoak::~FirmwareSoak() = default;

void FirmwareSoak::note(const QString& text)
{
    if (!events.isOpen())
        return;
    // Each line carries the seconds since construction to three decimals and is flushed at once,
    // so the file already holds it if the watchdog ends the process.
    events.write(QStringLiteral("[%1 s] %2\n").arg(double(clock.elapsed()) / 1000.0, 9, 'f', 3).arg(text).toUtf8());
    events.flush();
}

bool FirmwareSoak::waitUntil(const std::function<bool()>& condition, int ms)
{
    QElapsedTimer t;
    t.start();
    // The event loop turns every 20 ms so the window's timers and signals keep running while the
    // condition is polled.
    while (!condition()) {
        if (t.elapsed() > ms)
            return false;
        QTest::qWait(20);
    }
    return true;
}

void FirmwareSoak::answerModal()
{
    QWidget* modal = QApplication::activeModalWidget();
    // lastAnswered stops the same box from being pressed again on later ticks while it is still
    // closing.
    if (!modal || modal == lastAnswered)
        return;
    lastAnswered = modal;
    auto* box = qobject_cast<QMessageBox*>(modal);
    const QString name = modal->objectName();
    const QString text = box ? box->text() : modal->windowTitle();
    note(QStringLiteral("box %1: %2").arg(name.isEmpty() ? QStringLiteral("(no name)") : name, text));
    // Clicks the given button if the box has one; any other modal widget is simply closed.
    auto press = [box, modal](QMessageBox::StandardButton which) {
        if (box && box->button(which))
            box->button(which)->click();
        else
            modal->close();
    };
    if (name == QLatin1String("firmwareConfirmBox")) {
        ++seen.confirm;
        press(QMessageBox::Yes);
    } else if (name == QLatin1String("firmwareNoBackupBox")) {
        ++seen.noBackup;
        press(QMessageBox::Yes);
    } else if (name == QLatin1String("firmwareResultBox")) {
        ++seen.result;
        press(QMessageBox::Ok);
    } else if (name == QLatin1String("firmwareRestoreBox")) {
        ++seen.restore;
        press(QMessageBox::Yes);
    } else if (name == QLatin1String("firmwareRestoredBox")) {
        ++seen.restored;
        // Records whether the restored box claims verified settings; runTransaction checks that
        // claim against the unit.
        seen.restoredVerifiedText = text.contains(QLatin1String("restored and verified"));
        press(QMessageBox::Ok);
    } else {
        // Unknown boxes are counted, and their texts are kept for the transaction's line; each is
        // answered with its default button, or closed.
        ++seen.other;
        seen.otherTexts << text;
        if (box && box->defaultButton())
            box->defaultButton()->click();
        else
            modal->close();
    }
}

// Gives a unit that runs firmware the customer's settings and lets the window
// show them, so the snapshot holds them; a unit in its boot loader has none.
bool FirmwareSoak::prepareUnit(int index, SoakTransaction* t)
{
    const std::vector<FirmwareFaultClass> cycle = firmwareFaultCycle(opt.settleMs);
    BootLoaderState state(QFile::encodeName(opt.stateFolder).toStdString());
    // The class's faults are written for every transaction, even when the unit is already in its
    // boot loader.
    if (!state.writeFaults(cycle[size_t(t->faultClass)].faults)) {
        hang = QStringLiteral("cannot write the boot loader's faults into %1").arg(opt.stateFolder);
        return false;
    }
    // A unit in its boot loader has no settings to back up, so hadBackup stays false.
    if (unit.controller.inBootLoader())
        return true;
    customer = unit.controller.params();
    // The settings change with the index so a restore of older values can be told apart; for
    // example, index 10 gives a run speed of 4000 + 370 = 4370 and a sleep delay of 51.
    customer.setRunSpeed(4000 + (index * 37) % 1500);  // factory: 3000
    customer.bytes[PB_SLEEP_DELAY] = uint8_t(41 + index % 20);  // factory: 30
    unit.controller.setParams(customer);
    t->hadBackup = true;
    if (!window->IsConnected()) {
        // Connect is clicked only while its button shows; a failure to connect is noted, not
        // treated as a hang.
        if (!window->form()->pushButtonConnect->isHidden())
            window->form()->pushButtonConnect->click();
        if (!waitConnected(*window, kConnectLimitMs))
            note(QStringLiteral("the window did not connect to the running unit before the download"));
    }
    if (!waitUntil([this] { return windowHoldsUnitParams(*window, unit.controller); }, kConnectLimitMs))
        note(QStringLiteral("the window did not show the customer's settings before the download"));
    return true;
}

bool FirmwareSoak::runTransaction(int index, SoakTransaction* t)
{
    const std::vector<FirmwareFaultClass> cycle = firmwareFaultCycle(opt.settleMs);
    const QString faultName = cycle[size_t(t->faultClass)].name;
    note(QStringLiteral("transaction %1: %2").arg(index + 1).arg(faultName));
    if (!prepareUnit(index, t))
        return false;

    // seen is reset so its counts and texts belong to this transaction only.
    seen = Seen();
    // The flashed record's time is compared against this start, so an image flashed by an earlier
    // transaction does not count.
    const int64_t startedAt = BootLoaderState::nowMs();
    const int flashedBefore = flashedSignals;
    QElapsedTimer took;
    took.start();
    QPushButton* download = window->form()->pushButtonDLFW;
    if (!waitUntil([download] { return download->isEnabled(); }, kConnectLimitMs)) {
        hang = QStringLiteral("transaction %1 (%2): the download button stayed disabled").arg(index + 1).arg(faultName);
        return false;
    }
    download->click();
    // The transaction is over only when a result box was answered, the phase is Idle, the start
    // timer is stopped, no download runs and no modal box is open.
    const bool over = waitUntil(
        [this] {
            return seen.result > 0 && window->CurrentFirmwarePhase() == MainWindow::FirmwarePhase::Idle &&
                   !window->firmwareStartTimer()->isActive() && !window->DownloadInProgress() &&
                   !QApplication::activeModalWidget();
        },
        opt.transactionLimitMs);
    if (!over) {
        hang = QStringLiteral("transaction %1 (%2): not over after %3 s, phase \"%4\", result boxes %5")
                   .arg(index + 1)
                   .arg(faultName)
                   .arg(opt.transactionLimitMs / 1000)
                   .arg(QLatin1String(phaseName(window->CurrentFirmwarePhase())))
                   .arg(seen.result);
        return false;
    }
    const qint64 tookMs = took.elapsed();
    // The lamp and the boot loader's state are read only after this pause.
    QTest::qWait(kAfterVerdictMs);

    const QString lamp = window->form()->label_FWDL_Result->styleSheet();
    // The lamp colour is taken from the image named in the label's style sheet.
    t->lamp = lamp.contains(QLatin1String("green.png"))  ? SoakTransaction::Lamp::Green
              : lamp.contains(QLatin1String("red.png")) ? SoakTransaction::Lamp::Red
                                                        : SoakTransaction::Lamp::Other;
    const BootLoaderState state(QFile::encodeName(opt.stateFolder).toStdString());
    const auto flashed = state.flashed();
    // Either source counts as taking an image: a flashed signal, or a flashed record stamped at or
    // after this transaction's start.
    const bool tookOne = flashedSignals > flashedBefore || (flashed && flashed->atMs >= startedAt);
    const std::vector<uint8_t> held = state.image();
    // The image counts as whole only if the boot loader holds exactly the payload's size with
    // every byte equal.
    const bool whole = held.size() == size_t(payload.size()) &&
                       std::equal(held.begin(), held.end(), reinterpret_cast<const uint8_t*>(payload.constData()));
    t->gotImage = tookOne && whole;
    if (tookOne && !whole)
        note(QStringLiteral("the unit took an image of %1 bytes that is not ours").arg(held.size()));
    if (t->lamp == SoakTransaction::Lamp::Green) {
        // The version word's build number, as the version label prints it ("001:02 00346B").
        const QString build = QStringLiteral("%1B").arg(unit.controller.unit().version[3], 5, 10, QLatin1Char('0'));
        t->versionStale = !window->FirmwareVersionText().endsWith(build);
        if (t->versionStale)
            note(QStringLiteral("green, the window shows version \"%1\", the unit runs build %2")
                     .arg(window->FirmwareVersionText(), build));
    }
    t->leftInBootLoader = unit.controller.inBootLoader();
    t->restoreOffered = seen.restore > 0;
    // Only a restored box that claims verification is checked; it counts as true only if not one
    // setting differs from the last customer values.
    if (seen.restoredVerifiedText) {
        // A retry restores what the unit held before an earlier attempt failed:
        // the last customer settings it ran with.
        const bool holds = differences(customer, unit.controller.params()).isEmpty();
        t->restoredVerified = holds;
        t->falseVerified = !holds;
    }

    const char* lampText = t->lamp == SoakTransaction::Lamp::Green ? "green"
                           : t->lamp == SoakTransaction::Lamp::Red ? "red"
                                                                       : "NEITHER";
    // Each line holds the number, the class, the lamp, whether the image was taken, where the unit
    // ended, the restore result, any flag, the other boxes, and the seconds taken.
    const QString line = QStringLiteral("#%1 %2 lamp %3, image %4, %5, %6%7%8 (%9 s)")
                             .arg(index + 1, 3)
                             .arg(faultName, -26)
                             .arg(QLatin1String(lampText), -5)
                             .arg(t->gotImage ? QStringLiteral("taken") : QStringLiteral("not taken"))
                             .arg(t->leftInBootLoader ? QStringLiteral("unit in boot loader")
                                                      : QStringLiteral("unit runs firmware"))
                             .arg(t->restoredVerified    ? QStringLiteral("settings restored and verified")
                                  : !t->hadBackup        ? QStringLiteral("no customer settings")
                                  : t->restoreOffered    ? QStringLiteral("restore offered, NOT verified")
                                                         : QStringLiteral("no restore"))
                             .arg(t->wrongVerdict()   ? QStringLiteral(" WRONG VERDICT")
                                  : t->versionStale ? QStringLiteral(" OLD VERSION SHOWN")
                                                    : QString())
                             .arg(seen.other > 0 ? QStringLiteral("; other boxes: ") + seen.otherTexts.join(QStringLiteral(" | "))
                                                 : QString())
                             .arg(double(tookMs) / 1000.0, 0, 'f', 1);
    note(line);
    std::printf("  %s\n", qPrintable(line));
    std::fflush(stdout);
    return true;
}

int FirmwareSoak::run()
{
    events.setFileName(QDir(opt.workDir).filePath(QStringLiteral("firmware-soak-events.txt")));
    if (!events.open(QIODevice::WriteOnly | QIODevice::Text)) {
        std::fprintf(stderr, "quorvel-firmware-soak: cannot write into %s\n", qPrintable(opt.workDir));
        // Setup failures return 2, which the tally's 0 or 1 never gives.
        return 2;
    }
    const QString link = QDir(opt.workDir).filePath(QStringLiteral("ttyFirmwareUnit"));
    if (!unit.start(link)) {
        std::fprintf(stderr, "quorvel-firmware-soak: simulated unit: %s\n", qPrintable(unit.server.errorString()));
        return 2;
    }
    if (!bootLoader.start(BootLoaderFaults())) {
        std::fprintf(stderr, "quorvel-firmware-soak: %s\n", qPrintable(bootLoader.errorString()));
        return 2;
    }
    const QString image = QDir::current().filePath(QStringLiteral("soak-firmware.ubl"));
    {
        QFile f(image);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(payload) != payload.size()) {
            std::fprintf(stderr, "quorvel-firmware-soak: cannot write %s\n", qPrintable(image));
            return 2;
        }
    }
    // The window's connection setting points at the unit's link before the window is created.
    setSetting(QStringLiteral("VCom"), QStringLiteral("Connection"), link);

    const std::vector<FirmwareFaultClass> cycle = firmwareFaultCycle(opt.settleMs);
    QStringList names;
    for (const FirmwareFaultClass& c : cycle)
        names << c.name;
    FirmwareTally tally(names);

    std::printf("Firmware soak: %d transactions, unit at %s, boot loader state in %s\n", opt.transactions,
                qPrintable(link), qPrintable(opt.stateFolder));
    std::printf("Window's session log and settings: %s\n", qPrintable(opt.workDir));
    std::fflush(stdout);

    Watchdog watchdog;
    // This limit covers start-up, up to the window's first connection.
    watchdog.arm(kStartLimitMs + 60000);
    window = std::make_unique<MainWindow>();
    window->SetFirmwareTimings(50, opt.settleMs, 120000);
    window->SetFirmwareWaits(opt.snapshotMs, opt.returnMs, opt.replyMs);
    // The chooser always returns the written image path without showing a dialog.
    window->SetFirmwareFileChooser([image](QWidget*) { return image; });
    window->show();
    answerTimer.start();
    if (!waitConnected(*window, kStartLimitMs)) {
        hang = QStringLiteral("the window did not connect to the unit at start");
    } else {
        for (int i = 0; i < opt.transactions; ++i) {
            SoakTransaction t;
            t.faultClass = firmwareFaultIndex(i, opt.transactions);
            // Whatever the window does, this thread must come back within the limit.
            watchdog.arm(qint64(opt.transactionLimitMs) + 2 * kConnectLimitMs + 60000);
            if (!runTransaction(i, &t))
                break;
            tally.add(t);
        }
    }
    answerTimer.stop();
    // The unit's state after the last transaction decides the exit code together with the tally.
    const bool leftAtEnd = unit.controller.inBootLoader();
    tally.print(stdout, leftAtEnd, hang);
    const int code = tally.exitCode(leftAtEnd, hang);
    std::printf("\n%s\nEvents: %s/firmware-soak-events.txt\n", code == 0 ? "Firmware soak passed" : "FIRMWARE SOAK FAILED",
                qPrintable(opt.workDir));
    std::fflush(stdout);
    // Re-armed to give the window's destruction and the server's stop up to 120 s.
    watchdog.arm(120000);
    window.reset();
    unit.server.stop();
    return code;
}
