/*
 * Chooses the application object for a run: only a status run whose arguments need widgets gets a
 * QApplication, switched to Qt's offscreen platform when no platform, X11 or Wayland display is
 * named in the environment.
 */
#include "cli/plotapplication.h"

#include <QApplication>

#include "cli/commands/commands.h"

bool commandDraws(const CliOptions& options)
{
    return options.command == QLatin1String("status") && statusNeedsWidgets(options.args);
}

std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv, bool draws)
{
    if (!draws)
        return std::make_unique<QCoreApplication>(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QApplication>(argc, argv);
}
