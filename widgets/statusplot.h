#ifndef STATUSPLOT_H
#define STATUSPLOT_H

// The live plot of the unit's status: the last minute of the recorder's
// history, one curve per plotted channel, a legend that shows and hides
// curves, and the values under the cursor.

#include "console/statusrecording.h"

#include <qwt_plot.h>

class QwtLegend;
class QwtPlotCurve;
class QwtPlotPicker;

class StatusPlot : public QwtPlot
{
    Q_OBJECT
public:
    static constexpr double WINDOW_SECONDS = 60.0;

    explicit StatusPlot(const StatusHistory* history, QWidget* parent = nullptr);

    // Takes the last minute of the history into the curves and repaints once.
    void refresh();
    // How much of the history refresh() shows; a picture of a whole recorded
    // run asks for its length.
    void setWindowSeconds(double seconds) { windowSeconds = seconds; }

    QwtPlotCurve* curve(StatusChannel channel) const { return curves[int(channel)]; }
    // A hidden curve keeps its data; the legend's check box follows.
    void setCurveShown(StatusChannel channel, bool shown);
    bool curveShown(StatusChannel channel) const;
    QwtLegend* legendWidget() const { return legendBox; }
    // The text the cursor's tracker shows at a point in plot coordinates.
    QString valuesText(double seconds) const;

private:
    void showCurve(QwtPlotItem* item, bool shown);

    const StatusHistory* history;
    double windowSeconds = WINDOW_SECONDS;
    QwtPlotCurve* curves[STATUS_PLOTTED_COUNT] = {};
    QwtLegend* legendBox = nullptr;
    QwtPlotPicker* picker = nullptr;
};

#endif
