#ifndef STARTUP_H
#define STARTUP_H

// Start-up decisions taken before the window exists, as plain functions.

#include <QString>
#include <QStringList>

struct CommandLineChoice {
    enum Action { None, DiagnosticLog, InvalidOption };
    Action action = None;
    QString option;  // the argument as given, for the invalid-option warning
    bool stateDir = false;  // --state-dir: run in stateDirectory()
    bool plot = false;      // --plot: open the live plot window with the main window
};

// Exactly one argument beginning with "-" is an option; its second character decides.
// "--state-dir" (what the desktop entry passes) and "--plot" are taken out first,
// wherever they stand, so the rule applies unchanged to the arguments around them.
CommandLineChoice parseCommandLine(const QStringList& arguments);

constexpr const char* kStateDirOption = "--state-dir";
constexpr const char* kPlotOption = "--plot";

// $XDG_STATE_HOME/quorvel-gui, or ~/.local/state/quorvel-gui when the variable is unset,
// empty or relative (which the XDG base directory rules say to ignore).
QString stateDirectory(const QString& xdgStateHome, const QString& home);

// Creates dir (and missing parents, owner-only) and makes it the working directory.
// False with the reason in *error when that fails; the working directory then stays.
bool enterDirectory(const QString& dir, QString* error);

// The application-wide font-size style sheet for a "Size" value; empty when none applies.
QString fontSizeStyleSheet(const QString& size);

// The executable's file name without directory and without a trailing ".exe".
QString applicationNameFrom(const QString& executablePath);

constexpr const char* kApplicationVersion = "0.2PA38RC1";
constexpr const char* kGuiVersion = "1.0.5";

#endif
