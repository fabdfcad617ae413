#ifndef ELIDEDLABELTEXT_H
#define ELIDEDLABELTEXT_H

// A text kept whole for a label of fixed room: shown as it is when it fits,
// otherwise cut in the middle with an ellipsis and given whole in the
// label's tool tip.
// The label's own width then no longer follows the text, so a long text
// cannot push the panel around it.

#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;

class ElidedLabelText : public QObject
{
    Q_OBJECT
public:
    explicit ElidedLabelText(QLabel* label);

    void setText(const QString& text);
    QString text() const { return whole; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fit();

    QPointer<QLabel> label;
    QString whole;
};

#endif
