#ifndef STATUSBARS_H
#define STATUSBARS_H

// The status panel's five read-only bars with their row labels, laid out on
// the form's position widget, and the set-up of the potentiometer knob.
//
// Ownership: the bars and labels are made without a parent and become
// children of the position widget through the grid layout. The StatusBars
// object (a member of the window) deletes them when it is destroyed; it
// tracks them with QPointer, so widgets that Qt already deleted with their
// parent are skipped and nothing is deleted twice, whichever goes first.

#include <QPointer>

class MySlider;
class QGridLayout;
class QLabel;
class QWidget;
class QwtKnob;

class StatusBars
{
public:
    enum Bar { Speed = 1, Focus = 2, Iris = 3, Zoom = 4, Servo = 5 };

    // Builds the bars and labels and installs the grid layout on widgetPositions.
    explicit StatusBars(QWidget* widgetPositions);
    ~StatusBars();
    StatusBars(const StatusBars&) = delete;
    StatusBars& operator=(const StatusBars&) = delete;

    MySlider* bar(Bar which) const;       // nullptr once deleted
    QLabel* rowLabel(Bar which) const;    // nullptr for the speed bar (no label)
    QGridLayout* layout() const { return grid; }

    MySlider* speedBar() const { return bar(Speed); }
    MySlider* focusBar() const { return bar(Focus); }
    MySlider* irisBar() const { return bar(Iris); }
    MySlider* zoomBar() const { return bar(Zoom); }
    MySlider* servoBar() const { return bar(Servo); }

    // Shows or hides the F, I and Z rows (labels and bars) together.
    void SetPositionRowsVisible(bool visible);

private:
    static constexpr int BAR_COUNT = 5;
    QPointer<MySlider> bars[BAR_COUNT];
    QPointer<QLabel> labels[BAR_COUNT];  // index 0 (speed) unused
    QPointer<QGridLayout> grid;
};

// Calibration knob bounds at start: the lower bound above the upper one, so
// a rising reading turns the marker anticlockwise.
constexpr double POT_KNOB_LOWER = 3000.0;
constexpr double POT_KNOB_UPPER = 1000.0;
constexpr double POT_KNOB_STEP = 500.0;

// Read-only knob, width 120, 320 degrees, marker size 8, scale 3000 down to 1000 by 500.
void SetUpPotKnob(QwtKnob* knob);

#endif
