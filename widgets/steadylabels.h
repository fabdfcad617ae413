#ifndef STEADYLABELS_H
#define STEADYLABELS_H

// Labels whose text changes at the status pace while their layout decides
// their room. Qt runs a label's layout again after every new text, and each
// layout that runs has its parent's run too, up to the window; a label of
// fixed size asks for nothing. So each label here is held at the size its
// layout gave it (minimum = maximum) and freed whenever that room has to be
// decided anew: its parent or window resized, its font or style changed, or a
// text that would not fit. The look is the free label's: the held size is the
// laid-out one. A held size also counts as the label's minimum, so it suits
// panels that do not decide their window's minimum size (in the main window
// the pages below do).

#include <QObject>
#include <QPointer>
#include <QSize>

#include <vector>

class QLabel;
class QString;

class SteadyLabels : public QObject
{
    Q_OBJECT
public:
    explicit SteadyLabels(QObject* parent = nullptr);

    // A label with a parent widget, added once.
    void add(QLabel* label);
    // Sets a different text. A shown label is held first when the text fits
    // its room and freed when it does not; a label not added is only set.
    void setText(QLabel* label, const QString& text);
    bool isHeld(const QLabel* label) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QPointer<QLabel> label;
        QSize minimum;  // as the form made it, restored when freed
        QSize maximum;
        bool held = false;
    };
    Entry* find(const QObject* label);
    void hold(Entry& entry);
    void release(Entry& entry);

    std::vector<Entry> entries;
};

#endif
