/*
 * Builds a time plot of the recorder's history with one curve per plotted channel, each placed on
 * the left or right axis by its channel info, and a legend whose check boxes hide and show curves.
 * refresh() copies the samples inside the time window from the history into every curve, sets the
 * time axis and replots. The tracker asks valuesText() for the values at the cursor's time. The
 * constructor ends with refresh(), so the history must be readable by then.
 */
#include "widgets/statusplot.h"

#include <QPen>
#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_picker.h>
#include <qwt_picker_machine.h>

#include <cmath>

namespace {

// Indexed like StatusChannel, the same order in which the curves are built below.
const QColor kColours[STATUS_PLOTTED_COUNT] = {
    QColor(0, 90, 200),    // speed
    QColor(210, 40, 40),   // current
    QColor(0, 150, 60),    // battery Rx
    QColor(120, 180, 0),   // battery Tx
    QColor(140, 60, 170),  // knob
    QColor(230, 130, 0),   // focus
    QColor(0, 170, 190),   // iris
    QColor(110, 110, 110), // zoom
};

// Shows every visible curve's value at the sample nearest the cursor's time.
class ValuesPicker : public QwtPlotPicker
{
public:
    ValuesPicker(StatusPlot* plot)
        : QwtPlotPicker(QwtPlot::xBottom, QwtPlot::yLeft, QwtPicker::VLineRubberBand, QwtPicker::AlwaysOn, plot->canvas())
        , statusPlot(plot)
    {
        // A tracker machine selects nothing; it only follows the mouse, so the text shows while
        // hovering.
        setStateMachine(new QwtPickerTrackerMachine);
    }

protected:
    // pos is in xBottom/yLeft plot coordinates; only its time is used.
    QwtText trackerTextF(const QPointF& pos) const override
    {
        QwtText text(statusPlot->valuesText(pos.x()));
        text.setBackgroundBrush(QColor(255, 255, 255, 220));
        return text;
    }

private:
    StatusPlot* statusPlot;
};

// Joins the labels of the plotted channels whose rightAxis flag equals right, for that axis's
// title.
QString channelsOnAxis(bool right)
{
    QStringList labels;
    for (int i = 0; i < STATUS_PLOTTED_COUNT; ++i)
        if (statusChannelInfo(StatusChannel(i)).rightAxis == right)
            labels << statusChannelLabel(StatusChannel(i));
    return labels.join(QStringLiteral(", "));
}

} // namespace

StatusPlot::StatusPlot(const StatusHistory* history, QWidget* parent)
    : QwtPlot(parent)
    , history(history)
{
    setCanvasBackground(Qt::white);
    // Every record replots the whole canvas: a pixmap of it kept aside would
    // only be drawn and copied once more each time.
    if (auto* plotCanvas = qobject_cast<QwtPlotCanvas*>(canvas()))
        plotCanvas->setPaintAttribute(QwtPlotCanvas::BackingStore, false);
    setAxisTitle(xBottom, tr("Time (s)"));
    enableAxis(yRight);
    // Each axis lists what it carries; the legend tells the curves apart.
    QFont axisFont = font();
    axisFont.setPointSizeF(axisFont.pointSizeF() * 0.85);
    for (int axis : {int(yLeft), int(yRight)}) {
        QwtText title(channelsOnAxis(axis == yRight));
        title.setFont(axisFont);
        setAxisTitle(axis, title);
        setAxisAutoScale(axis, true);
    }

    auto* grid = new QwtPlotGrid;
    // Solid: the raster engine sends a dotted pen through its stroker.
    grid->setMajorPen(QPen(QColor(232, 232, 232), 0, Qt::SolidLine));
    grid->attach(this);

    // Curve i is channel i: curve() and valuesText() index the array by the channel's number.
    for (int i = 0; i < STATUS_PLOTTED_COUNT; ++i) {
        const StatusChannel channel = StatusChannel(i);
        auto* c = new QwtPlotCurve(statusChannelLabel(channel));
        // One pixel wide: the raster engine draws such lines directly, a wider
        // pen goes through its stroker, most of the cost of a replot.
        c->setPen(QPen(kColours[i], 1));
        c->setYAxis(statusChannelInfo(channel).rightAxis ? yRight : yLeft);
        c->setLegendAttribute(QwtPlotCurve::LegendShowLine, true);
        c->attach(this);
        curves[i] = c;
    }

    legendBox = new QwtLegend;
    legendBox->setDefaultItemMode(QwtLegendData::Checkable);
    insertLegend(legendBox, QwtPlot::BottomLegend);
    connect(legendBox, &QwtLegend::checked, this,
            [this](const QVariant& info, bool on, int) { showCurve(infoToItem(info), on); });
    // Every curve starts visible, so every legend box starts checked to match.
    for (QwtPlotCurve* c : curves)
        if (auto* label = qobject_cast<QwtLegendLabel*>(legendBox->legendWidget(itemToInfo(c))))
            label->setChecked(true);

    picker = new ValuesPicker(this);
    refresh();
}

void StatusPlot::refresh()
{
    const int n = history->size();
    // An empty history ends the window at 0.
    const double end = n > 0 ? history->at(n - 1).seconds : 0.0;
    const double begin = end - windowSeconds;
    const int from = history->lowerBound(begin);
    for (int i = 0; i < STATUS_PLOTTED_COUNT; ++i) {
        QVector<QPointF> points;
        points.reserve(n - from);
        for (int k = from; k < n; ++k) {
            const StatusSample& s = history->at(k);
            points.append(QPointF(s.seconds, s.values[size_t(i)]));
        }
        curves[i]->setSamples(points);
    }
    // With the last sample at 90 s and a 60 s window, the axis runs 30 to 90; with it at 20 s,
    // begin is -40 and the axis runs 0 to 60, so the first minute fills from the left.
    setAxisScale(xBottom, std::max(0.0, begin), std::max(windowSeconds, end));
    replot();
}

void StatusPlot::showCurve(QwtPlotItem* item, bool shown)
{
    // A legend entry that maps to no item is ignored.
    if (!item)
        return;
    item->setVisible(shown);
    replot();
}

void StatusPlot::setCurveShown(StatusChannel channel, bool shown)
{
    // Checks the legend box first so it agrees with the curve, then hides or shows the curve and
    // replots.
    QwtPlotCurve* c = curve(channel);
    if (auto* label = qobject_cast<QwtLegendLabel*>(legendBox->legendWidget(itemToInfo(c))))
        label->setChecked(shown);
    showCurve(c, shown);
}

bool StatusPlot::curveShown(StatusChannel channel) const
{
    return curve(channel)->isVisible();
}

QString StatusPlot::valuesText(double seconds) const
{
    // Every curve gets the same sample times in refresh(), so the first curve's times index them
    // all.
    const QwtSeriesData<QPointF>* data = curves[0]->data();
    const int n = int(data->size());
    if (n == 0)
        return QString();
    // Samples are in time order: find the nearest one.
    int lo = 0, hi = n;
    // Finds the first sample at or after seconds; past the last one lo ends at n and is clamped
    // below.
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (data->sample(size_t(mid)).x() < seconds)
            lo = mid + 1;
        else
            hi = mid;
    }
    int k = std::min(lo, n - 1);
    // With times 1.0, 1.5 and 2.0 and seconds 1.6, the search stops at 2.0, but 1.5 is nearer (0.1
    // against 0.4), so k steps back.
    if (k > 0 && std::abs(data->sample(size_t(k - 1)).x() - seconds) < std::abs(data->sample(size_t(k)).x() - seconds))
        --k;
    QStringList lines{tr("%1 s").arg(data->sample(size_t(k)).x(), 0, 'f', 1)};
    for (int i = 0; i < STATUS_PLOTTED_COUNT; ++i) {
        if (!curves[i]->isVisible())
            continue;
        const double v = curves[i]->data()->sample(size_t(k)).y();
        // Battery voltages get two decimals, the other channels whole numbers.
        const bool volts = i == int(StatusChannel::BatteryRx) || i == int(StatusChannel::BatteryTx);
        lines << QStringLiteral("%1: %2").arg(statusChannelLabel(StatusChannel(i)), QString::number(v, 'f', volts ? 2 : 0));
    }
    return lines.join(QLatin1Char('\n'));
}
