#include "widgets/myslider.h"

#include <QEvent>

#include <cmath>

MySlider::MySlider(QWidget* parent) : QwtSlider(parent) {}

MySlider::MySlider(Qt::Orientation orientation, QWidget* parent) : QwtSlider(orientation, parent) {}

bool MySlider::event(QEvent* event)
{
    if (event->type() == QEvent::PolishRequest) {
        Relayout();
        const bool handled = QwtSlider::event(event);
        KeepLowerEndVisible();
        return handled;
    }
    return QwtSlider::event(event);
}

void MySlider::SetLeftMargin(int margin)
{
    wantedLeftMargin = margin;
    QMargins margins = contentsMargins();
    margins.setLeft(margin);
    setContentsMargins(margins);
    KeepLowerEndVisible();
}

void MySlider::scaleChange()
{
    QwtSlider::scaleChange();
    KeepLowerEndVisible();
}

// A new value (or validity) moves only the handle, which stays inside the
// groove: repainting the groove alone leaves the scale as it is, whose tick
// labels are most of the cost of drawing a bar. The handle moves by whole
// pixels, so a value that leaves it where it was drawn changes nothing.
void MySlider::sliderChange()
{
    const QRect groove = sliderRect();
    if (!testAttribute(Qt::WA_WState_Polished) || groove.isEmpty())
        QwtSlider::sliderChange();
    else if (handleRect() != paintedHandle)
        update(groove);
}

void MySlider::paintEvent(QPaintEvent* event)
{
    paintedHandle = handleRect();
    QwtSlider::paintEvent(event);
}

// A border-width change is what makes an already polished slider lay itself
// out again; the width itself stays as it was.
void MySlider::Relayout()
{
    const int width = borderWidth();
    setBorderWidth(width + 1);
    setBorderWidth(width);
}

void MySlider::KeepLowerEndVisible()
{
    // The layout, and so the scale's position, exists only once polished.
    if (orientation() != Qt::Horizontal || !testAttribute(Qt::WA_WState_Polished))
        return;
    QMargins margins = contentsMargins();
    if (margins.left() != wantedLeftMargin) {
        margins.setLeft(wantedLeftMargin);
        setContentsMargins(margins);
        Relayout();
    }
    // A narrower scale may round its ends differently, so a few steps.
    const double lowest = handleSize().width() / 2.0;
    for (int step = 0; step < 4; ++step) {
        const double lowerEnd = std::min(transform(lowerBound()), transform(upperBound()));
        if (lowerEnd >= lowest)
            break;
        margins.setLeft(margins.left() + int(std::ceil(lowest - lowerEnd)));
        setContentsMargins(margins);
        Relayout();
    }
}
