#include "firmware/dfuprogress.h"

#include <QRegularExpression>
#include <QString>

int DfuProgressReader::feed(const QByteArray& bytes)
{
    // The number is whole once its "%" has come, so a piece cut anywhere is read
    // safely; the unfinished piece is kept to be read again with its rest.
    static const QRegularExpression bar(QStringLiteral("\\]\\s*(\\d{1,3})%"));
    const QByteArray text = m_tail + bytes;
    const int end = qMax(text.lastIndexOf('\r'), text.lastIndexOf('\n'));
    m_tail = text.mid(end + 1).right(256);
    QRegularExpressionMatchIterator it = bar.globalMatch(QString::fromUtf8(text));
    while (it.hasNext()) {
        const int value = it.next().captured(1).toInt();
        if (value <= 100)
            m_percent = value;
    }
    return m_percent;
}
