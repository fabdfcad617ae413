#ifndef MYSLIDER_H
#define MYSLIDER_H

// The read-only bars of the status panel: a QwtSlider that recomputes its
// layout when it is polished.

#include <qwt_slider.h>

class MySlider : public QwtSlider
{
    Q_OBJECT

public:
    explicit MySlider(QWidget* parent = nullptr);
    explicit MySlider(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
};

#endif
