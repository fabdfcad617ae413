#ifndef CLI_PLOTAPPLICATION_H
#define CLI_PLOTAPPLICATION_H

// The application object of one run: a QApplication only when the command
// draws (status --plot), offscreen when there is no display; every other run
// works with a QCoreApplication and no display at all.

#include "cli/options.h"

#include <QCoreApplication>
#include <memory>

bool commandDraws(const CliOptions& options);
std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv, bool draws);

#endif
