#include "widgets/steadylabels.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QLayout>

namespace {

// One line of plain text: the width decides. The glyphs' advances added up
// bound the width from above without shaping the text, which would cost more
// than the relayout it saves; a pixel spare for rounding.
bool fits(const QLabel* label, const QString& text)
{
    qreal room = label->contentsRect().width() - 2 * label->margin() - 1;
    if (label->indent() > 0)
        room -= label->indent();
    const QFontMetricsF metrics(label->font());
    qreal width = 0;
    for (const QChar c : text)
        width += metrics.horizontalAdvance(c);
    return width <= room;
}

} // namespace

SteadyLabels::SteadyLabels(QObject* parent) : QObject(parent) {}

void SteadyLabels::add(QLabel* label)
{
    if (!label || !label->parentWidget() || find(label))
        return;
    entries.push_back({label, label->minimumSize(), label->maximumSize(), false});
    label->installEventFilter(this);
    label->parentWidget()->installEventFilter(this);
    label->window()->installEventFilter(this);
}

void SteadyLabels::setText(QLabel* label, const QString& text)
{
    if (!label || label->text() == text)
        return;
    if (Entry* entry = find(label)) {
        if (!fits(label, text))
            release(*entry);
        else if (!entry->held && label->isVisible())
            hold(*entry);
    }
    label->setText(text);
}

bool SteadyLabels::isHeld(const QLabel* label) const
{
    for (const Entry& entry : entries)
        if (entry.label == label)
            return entry.held;
    return false;
}

bool SteadyLabels::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
        // A new size of the parent or the window may share the room out anew.
        for (Entry& entry : entries)
            if (entry.label && (entry.label->parentWidget() == watched || entry.label->window() == watched))
                release(entry);
        break;
    case QEvent::FontChange:
    case QEvent::StyleChange:
        if (Entry* entry = find(watched))
            release(*entry);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

SteadyLabels::Entry* SteadyLabels::find(const QObject* label)
{
    for (Entry& entry : entries)
        if (entry.label && entry.label == label)
            return &entry;
    return nullptr;
}

void SteadyLabels::hold(Entry& entry)
{
    // A relayout still pending would otherwise be frozen half-way.
    if (QLayout* layout = entry.label->parentWidget()->layout())
        layout->activate();
    entry.label->setFixedSize(entry.label->size());
    entry.held = true;
}

void SteadyLabels::release(Entry& entry)
{
    if (!entry.held)
        return;
    entry.held = false;
    entry.label->setMinimumSize(entry.minimum);
    entry.label->setMaximumSize(entry.maximum);
}
