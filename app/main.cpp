#include "app/debuglog.h"
#include "app/mainwindow.h"
#include "app/signalbridge.h"
#include "app/startup.h"
#include "link/frame.h"
#include "settings/settingsmanager.h"

#include <QApplication>
#include <QDir>
#include <QStyleFactory>
#include <QTextCodec>
#include <QtDebug>

#include <exception>

namespace {

QtMessageHandler defaultHandler = nullptr;

// Without the diagnostic switch the trace is not wanted anywhere: debug and
// info lines (dozens a second while connected) would only fill the user's
// journal. Warnings and worse still go to standard error.
void quietMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    if (defaultHandler)
        defaultHandler(type, context, text);
}

// An exception thrown out of an event handler ends the run with a failure
// code; the window is still destroyed in order on the way out.
class GuardedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            qCritical("Unhandled exception in the event loop: %s", e.what());
        } catch (...) {
            qCritical("Unhandled exception in the event loop");
        }
        exit(kExceptionExitCode);
        return false;
    }

    static constexpr int kExceptionExitCode = 70;
};

} // namespace

int main(int argc, char* argv[])
{
    // Nothing here draws with OpenGL; without this the X11 platform loads the
    // whole GL driver stack for the first window (tens of ms and many MiB).
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    // Qt's own event dispatcher: each status record wakes the GUI thread
    // several times, and GLib's main loop costs more per wake-up.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    GuardedApplication app(argc, argv);
    Q_INIT_RESOURCE(resources);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));

    const CommandLineChoice choice = parseCommandLine(QCoreApplication::arguments());
    // Before any log opens: every file the program writes lands in the working directory.
    QString stateDirError;
    if (choice.stateDir)
        enterDirectory(stateDirectory(qEnvironmentVariable("XDG_STATE_HOME"), QDir::homePath()), &stateDirError);
    if (choice.action == CommandLineChoice::DiagnosticLog) {
        qInstallMessageHandler(debugMessageHandler);
    } else {
        defaultHandler = qInstallMessageHandler(quietMessageHandler);
        if (choice.action == CommandLineChoice::InvalidOption)
            debugLogInvalidOption(choice.option, "main.cpp", __LINE__);
    }
    if (!stateDirError.isEmpty())
        qWarning("%s; staying in %s", qPrintable(stateDirError), qPrintable(QDir::currentPath()));

    QCoreApplication::setApplicationVersion(QString::fromLatin1(kApplicationVersion));
    // The Windows styles do not exist here; Fusion is the native-looking choice.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QCoreApplication::setApplicationName(applicationNameFrom(QString::fromLocal8Bit(argv[0])));

    const QString sheet = fontSizeStyleSheet(SettingsManager::ReadFontSize());
    if (!sheet.isEmpty())
        app.setStyleSheet(sheet);

    registerMessageTypes();

    int result = 0;
    try {
        // Before the window: a termination request during its construction is
        // kept in the pipe and ends the event loop as soon as it runs.
        SignalBridge termination;
        QObject::connect(&termination, &SignalBridge::sig_TerminationRequested, &app, [](int signalNumber) {
            qDebug("Signal %d: closing", signalNumber);
            QCoreApplication::quit();
        });
        MainWindow window;
        window.show();
        if (choice.plot)
            window.OpenPlotWindow();
        result = app.exec();
    } catch (const std::exception& e) {
        qCritical("Unhandled exception: %s", e.what());
        result = GuardedApplication::kExceptionExitCode;
    } catch (...) {
        qCritical("Unhandled exception");
        result = GuardedApplication::kExceptionExitCode;
    }
    // Repeats still being counted get their summary before the run ends.
    if (choice.action == CommandLineChoice::DiagnosticLog)
        debugLogFlush();
    return result;
}
