// The floor the program is measured against: a Qt Widgets main window with one
// label, nothing else. Closes on SIGTERM or SIGINT like the program does.
// With QUORVEL_BARE_TICK_MS=N the label shows a new number every N ms: the
// floor for a window that shows a live value at the controller's pace.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int stopPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    const ssize_t ignored = ::write(stopPipe[1], &c, 1);
    (void)ignored;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return 1;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    QSocketNotifier stop(stopPipe[0], QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    auto* label = new QLabel(QStringLiteral("Quorvel"), &window);
    window.setCentralWidget(label);
    window.show();

    QTimer tick;
    const int tickMs = qEnvironmentVariableIntValue("QUORVEL_BARE_TICK_MS");
    int count = 0;
    if (tickMs > 0) {
        QObject::connect(&tick, &QTimer::timeout, label, [label, &count] {
            label->setText(QStringLiteral("%1 rpm").arg(++count % 2000));
        });
        tick.start(tickMs);
    }
    return app.exec();
}
