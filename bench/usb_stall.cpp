// How long the GUI thread stalls on the USB channel: the communication manager
// runs its USB cycle on its own thread (blocking bulk reads of up to 150 ms)
// against the libusb stand-in answering with the simulated controller, while
// the GUI thread sends every frame the manager hands it and otherwise ticks a
// 1 ms timer. The longest gap between two ticks is the longest time the window
// could not repaint. Figures only; nothing here passes or fails.
//
//   quorvel-usb-stall [seconds]          default 10
//   quorvel-usb-stall --floor [seconds]  the timer alone, no manager: what this
//                                        machine's scheduler costs by itself
//
// The window's part is played as the window plays it: each reply is reported
// processed by every source at once, so the manager's cycle runs at its pace.

#include "fakeusb.h"
#include "link/frame.h"
#include "link/libusbinterface.h"
#include "protocol/vcommanagerthread.h"
#include "settings/settingsmanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

void quiet(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtFatalMsg || type == QtCriticalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t i = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[i];
}

} // namespace

int main(int argc, char* argv[])
{
    // Settings of its own, never the user's.
    QTemporaryDir scratch;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.path()));
    qInstallMessageHandler(quiet);
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool floorOnly = args.removeAll(QStringLiteral("--floor")) > 0;
    const int seconds = args.isEmpty() ? 10 : std::max(1, args.first().toInt());

    registerMessageTypes();
    fakeusb::reset();
    fakeusb::attachDevice();
    SettingsManager settings;
    libusbinterface usb(&settings);
    if (!usb.OpenDefault()) {
        std::fprintf(stderr, "usb-stall: the stand-in device did not open\n");
        return 1;
    }
    int mode = VComManagerThread::UsbMode;
    VComManagerThread manager(nullptr, &usb, &mode, &settings);

    int replies = 0;
    int sent = 0;
    QObject::connect(&manager, &VComManagerThread::sig_NewRxMessage, &app, [&](MsgU_t) {
        ++replies;
        for (int source = 0; source < 8; ++source)
            manager.procFinishedProcessing(source);
    });
    QObject::connect(&manager, &VComManagerThread::sig_TxData, &app, [&](QByteArray, bool) { ++sent; });

    std::vector<double> gaps;  // ms between two ticks of the GUI thread
    gaps.reserve(size_t(seconds) * 1000);
    QElapsedTimer clock;
    qint64 lastTickNs = -1;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, &app, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastTickNs >= 0)
            gaps.push_back(double(now - lastTickNs) / 1e6);
        lastTickNs = now;
    });

    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    clock.start();
    tick.start();
    if (!floorOnly) {
        manager.procConnected(true);
        manager.start();
    }
    app.exec();
    tick.stop();
    manager.RequestStop();
    manager.wait();
    usb.Close();

    const double longest = gaps.empty() ? 0.0 : *std::max_element(gaps.begin(), gaps.end());
    const auto over = [&](double ms) { return std::count_if(gaps.begin(), gaps.end(), [ms](double g) { return g > ms; }); };
    std::printf(floorOnly ? "Floor, the GUI thread's timer alone, %d s:\n"
                          : "USB channel, GUI thread beside the manager's blocking reads, %d s:\n",
                seconds);
    std::printf("  longest stall            %8.1f ms\n", longest);
    std::printf("  99.9th percentile gap    %8.1f ms\n", percentile(gaps, 0.999));
    std::printf("  stalls over 20 ms        %8ld\n", long(over(20.0)));
    std::printf("  stalls over 100 ms       %8ld\n", long(over(100.0)));
    std::printf("  frames sent              %8d\n", sent);
    std::printf("  replies delivered        %8d\n", replies);
    return 0;
}
