#include "widgets/statusbars.h"

#include "widgets/myslider.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <qwt_knob.h>

namespace {

struct BarConfig {
    double upperBound;
    QwtSlider::ScalePosition scale;
    int leftMargin;
    int width;
    int height;
};

// Indexed by StatusBars::Bar - 1.
const BarConfig barConfigs[] = {
    {60000, QwtSlider::LeadingScale, -12, 333, 31},  // speed
    {100, QwtSlider::NoScale, 0, 320, 10},           // focus
    {100, QwtSlider::NoScale, 0, 320, 10},           // iris
    {100, QwtSlider::NoScale, 0, 320, 10},           // zoom
    {100, QwtSlider::LeadingScale, -5, 325, 31},     // servo
};

MySlider* makeBar(const BarConfig& config)
{
    auto* bar = new MySlider(Qt::Horizontal);
    bar->setHandleSize(QSize(8, 4));
    bar->setScale(0.0, config.upperBound);
    bar->setReadOnly(true);
    bar->setScalePosition(config.scale);
    bar->setBorderWidth(1);
    bar->setSpacing(1);
    bar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    bar->setMinimumSize(config.width, config.height);
    bar->setMaximumSize(config.width, config.height);
    // Qt merges the contents margins with the (desktop: empty) safe area by
    // taking the larger of each; a negative margin, which pulls the scale to
    // the left edge, survives only without that merge.
    bar->setAttribute(Qt::WA_ContentsMarginsRespectsSafeArea, false);
    bar->SetLeftMargin(config.leftMargin);
    // Filling its own plain background, a bar that moves repaints alone,
    // not the panel and window behind it.
    bar->setAutoFillBackground(true);
    return bar;
}

QLabel* makeRowLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setMaximumWidth(40);
    return label;
}

} // namespace

StatusBars::StatusBars(QWidget* widgetPositions)
{
    for (int i = 0; i < BAR_COUNT; ++i)
        bars[i] = makeBar(barConfigs[i]);
    bars[Speed - 1]->setTotalSteps(60000);
    bars[Speed - 1]->setPageSteps(1000);

    labels[Focus - 1] = makeRowLabel(QCoreApplication::translate("MainWindow", "F:"));
    labels[Iris - 1] = makeRowLabel(QCoreApplication::translate("MainWindow", "I:"));
    labels[Zoom - 1] = makeRowLabel(QCoreApplication::translate("MainWindow", "Z:"));
    labels[Servo - 1] = makeRowLabel(QCoreApplication::translate("MainWindow", "Servo:"));

    grid = new QGridLayout;
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(0);
    grid->addWidget(bars[Speed - 1], 0, 1, Qt::AlignLeft | Qt::AlignTop);
    for (int which = Focus; which <= Servo; ++which) {
        grid->addWidget(labels[which - 1], which - 1, 0);
        grid->addWidget(bars[which - 1], which - 1, 1);
    }

    if (!widgetPositions) {
        qWarning() << "Status bars have no position widget";
    } else if (QLayout* existing = widgetPositions->layout()) {
        // The form already laid the widget out: the grid goes on a host inside it.
        qWarning() << "Position widget already has a layout; nesting the status bars";
        auto* host = new QWidget(widgetPositions);
        host->setLayout(grid);
        existing->addWidget(host);
    } else {
        widgetPositions->setLayout(grid);
    }

    // Hidden only once they sit in the layout: an explicit hide survives the
    // reparenting, an earlier one would be undone by it.
    SetPositionRowsVisible(false);
}

StatusBars::~StatusBars()
{
    for (int i = 0; i < BAR_COUNT; ++i) {
        delete labels[i].data();
        delete bars[i].data();
    }
    if (grid && !grid->parent())
        delete grid.data();  // never installed (no position widget)
}

MySlider* StatusBars::bar(Bar which) const
{
    return (which >= Speed && which <= Servo) ? bars[which - 1].data() : nullptr;
}

QLabel* StatusBars::rowLabel(Bar which) const
{
    return (which > Speed && which <= Servo) ? labels[which - 1].data() : nullptr;
}

void StatusBars::SetPositionRowsVisible(bool visible)
{
    for (int which = Focus; which <= Zoom; ++which) {
        if (labels[which - 1])
            labels[which - 1]->setVisible(visible);
        if (bars[which - 1])
            bars[which - 1]->setVisible(visible);
    }
}

void SetUpPotKnob(QwtKnob* knob)
{
    if (!knob)
        return;
    knob->setReadOnly(true);
    knob->setKnobWidth(120);
    knob->setTotalAngle(320);
    knob->setMarkerSize(8);
    knob->setScale(POT_KNOB_LOWER, POT_KNOB_UPPER);
    knob->setScaleStepSize(POT_KNOB_STEP);
}
