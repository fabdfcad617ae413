#include "widgets/myslider.h"

#include <QEvent>

MySlider::MySlider(QWidget* parent) : QwtSlider(parent) {}

MySlider::MySlider(Qt::Orientation orientation, QWidget* parent) : QwtSlider(orientation, parent) {}

bool MySlider::event(QEvent* event)
{
    if (event->type() == QEvent::PolishRequest) {
        // A border-width change is what makes an already polished slider lay
        // itself out again; the width itself stays as it was.
        const int width = borderWidth();
        setBorderWidth(width + 1);
        setBorderWidth(width);
    }
    return QwtSlider::event(event);
}
