#ifndef WIDGETUPDATES_H
#define WIDGETUPDATES_H

// Setting an equal text, style sheet or visibility still re-polishes or
// relayouts a widget; the panels refresh on every record, so they skip it.

#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QWidget>

inline void setTextIfChanged(QLabel* label, const QString& text)
{
    if (label->text() != text)
        label->setText(text);
}

inline void setTextIfChanged(QLineEdit* edit, const QString& text)
{
    if (edit->text() != text)
        edit->setText(text);
}

inline void setStyleIfChanged(QWidget* widget, const QString& sheet)
{
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}

inline void setVisibleIfChanged(QWidget* widget, bool visible)
{
    if (widget->isHidden() == visible)
        widget->setVisible(visible);
}

#endif
