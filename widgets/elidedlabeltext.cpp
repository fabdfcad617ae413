#include "widgets/elidedlabeltext.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>

ElidedLabelText::ElidedLabelText(QLabel* label) : QObject(label), label(label)
{
    QSizePolicy policy = label->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    label->setSizePolicy(policy);
    whole = label->text();
    label->installEventFilter(this);
}

void ElidedLabelText::setText(const QString& text)
{
    whole = text;
    fit();
}

bool ElidedLabelText::eventFilter(QObject* watched, QEvent* event)
{
    // The room and the font are known only once laid out and polished.
    if (watched == label && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange ||
                             event->type() == QEvent::StyleChange || event->type() == QEvent::Show))
        fit();
    return QObject::eventFilter(watched, event);
}

void ElidedLabelText::fit()
{
    if (!label)
        return;
    // Until shown the label has no room of its own yet; showing it fits again.
    const QFontMetrics metrics(label->font());
    const int room = label->contentsRect().width() - 2 * label->margin() - 2 * label->indent();
    const bool fits = !label->isVisible() || metrics.horizontalAdvance(whole) <= room;
    // Cut in the middle: the start and the release letters at the end stay.
    const QString shown = fits ? whole : metrics.elidedText(whole, Qt::ElideMiddle, room);
    if (label->text() != shown)
        label->setText(shown);
    const QString tip = fits ? QString() : whole;
    if (label->toolTip() != tip)
        label->setToolTip(tip);
}
