#ifndef CLI_STATUSPLOTIMAGE_H
#define CLI_STATUSPLOTIMAGE_H

// The picture of a recorded status run for `status --plot`: the window's
// plot drawing, rendered offscreen to PNG. The only part of the command line
// that needs widgets; it runs under the QApplication main() makes for --plot.

#include "console/statusrecording.h"

#include <QString>

// Draws the whole history (speed and current on their two axes, both
// batteries, the knob) into a PNG file; false with *error when it cannot.
bool writeStatusPlot(const StatusHistory& history, const QString& path, QString* error);

#endif
