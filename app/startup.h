#ifndef STARTUP_H
#define STARTUP_H

// Start-up decisions taken before the window exists, as plain functions.

#include <QString>
#include <QStringList>

struct CommandLineChoice {
    enum Action { None, DiagnosticLog, InvalidOption };
    Action action = None;
    QString option;  // the argument as given, for the invalid-option warning
};

// Exactly one argument beginning with "-" is an option; its second character decides.
CommandLineChoice parseCommandLine(const QStringList& arguments);

// The application-wide font-size style sheet for a "Size" value; empty when none applies.
QString fontSizeStyleSheet(const QString& size);

// The executable's file name without directory and without a trailing ".exe".
QString applicationNameFrom(const QString& executablePath);

constexpr const char* kApplicationVersion = "0.2PA38RC1";
constexpr const char* kGuiVersion = "1.0.5";

#endif
