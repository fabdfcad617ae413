#include "cli/statusplotimage.h"

#include "widgets/statusplot.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImageWriter>
#include <QPixmap>

// Renders a recorded status history to PNG by drawing the window's StatusPlot at 1200 by 700 and
// grabbing it; it refuses when the application is not a QApplication, since no widget can exist
// then.
bool writeStatusPlot(const StatusHistory& history, const QString& path, QString* error)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        *error = QCoreApplication::translate("CliStatus", "No drawing possible in this run.");
        return false;
    }
    StatusPlot plot(&history);
    // The span is the last sample's seconds, at least one second, so an empty history still gets
    // an axis.
    const double length = history.size() > 0 ? history.at(history.size() - 1).seconds : 0.0;
    plot.setWindowSeconds(std::max(length, 1.0));
    // A technician's ticket wants the drive and the supply; the axis positions stay in the CSV.
    for (StatusChannel hidden : {StatusChannel::Focus, StatusChannel::Iris, StatusChannel::Zoom})
        plot.setCurveShown(hidden, false);
    plot.resize(1200, 700);
    plot.refresh();
    QImageWriter writer(path, "png");
    if (!writer.write(plot.grab().toImage())) {
        *error = writer.errorString();
        return false;
    }
    return true;
}
