#ifndef DFUPROGRESS_H
#define DFUPROGRESS_H

// dfu-util's progress bar read while it runs: it redraws one line with
// carriage returns ("Download\t[=====    ]  45%     5120 bytes"), so the
// output arrives in pieces that may end anywhere.

#include <QByteArray>

class DfuProgressReader
{
public:
    // Takes the next piece of standard output; returns the latest percentage
    // seen so far (-1 before the first).
    int feed(const QByteArray& bytes);
    int percent() const { return m_percent; }

private:
    QByteArray m_tail;  // the unfinished end of the last piece
    int m_percent = -1;
};

#endif
