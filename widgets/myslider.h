#ifndef MYSLIDER_H
#define MYSLIDER_H

// The read-only bars of the status panel: a QwtSlider that recomputes its
// layout when it is polished, and repaints only its groove for a new value.

#include <qwt_slider.h>

class MySlider : public QwtSlider
{
    Q_OBJECT

public:
    explicit MySlider(QWidget* parent = nullptr);
    explicit MySlider(Qt::Orientation orientation, QWidget* parent = nullptr);

    // The left contents margin the bar is built with. A negative one pulls
    // the scale to the widget's edge for wide end labels; with narrower
    // labels (a rescale) it is raised just enough to keep the lower end and
    // the handle on it inside the widget.
    void SetLeftMargin(int margin);

protected:
    bool event(QEvent* event) override;
    void scaleChange() override;
    void sliderChange() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Relayout();
    void KeepLowerEndVisible();

    int wantedLeftMargin = 0;
    QRect paintedHandle;  // where the last paint drew the handle
};

#endif
