#ifndef DIALOGANSWERS_H
#define DIALOGANSWERS_H

// Answers the modal dialogs a test opens: every new modal widget is handed
// once to the test's handler, which looks at it and closes it with a queued
// click (so that a dialog opened by that click is answered too). Also a quiet
// window and the small readers of the session log and the settings file the
// window tests use.

#include "app/mainwindow.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

namespace dialogtest {

class DialogResponder : public QObject
{
public:
    using Handler = std::function<void(QWidget*)>;

    explicit DialogResponder(Handler handler) : answer(std::move(handler))
    {
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, &DialogResponder::check);
        poll.start();
    }

    int seen() const { return count; }

    // Clicks `button` once control is back in the event loop.
    static void clickLater(QObject* button)
    {
        if (button)
            QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
    }

private:
    void check()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == last.data())
            return;
        last = modal;
        ++count;
        answer(modal);
    }

    Handler answer;
    QTimer poll;
    QPointer<QWidget> last;
    int count = 0;
};

// A window that makes no connection attempts of its own during the test.
inline std::unique_ptr<MainWindow> makeWindow()
{
    auto w = std::make_unique<MainWindow>();
    const QList<QTimer*> timers = w->findChildren<QTimer*>();
    for (QTimer* t : timers)
        t->stop();
    return w;
}

// The text column of every record of the session log "logg.txt".
inline QStringList sessionLogTexts()
{
    QFile f(QStringLiteral("logg.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList texts;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (!text.isEmpty())
            texts << text.section(QLatin1Char(';'), 4);
    }
    return texts;
}

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The entries of an INI file as they stand on disk ("Section/key" -> raw
// value), read without QSettings, whose in-process cache would also show
// values that never reached the disk.
inline QMap<QString, QString> iniEntriesOnDisk(const QString& path)
{
    QMap<QString, QString> entries;
    QString section;
    const QList<QByteArray> lines = fileBytes(path).split('\n');
    for (const QByteArray& raw : lines) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2);
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            entries.insert(section + QLatin1Char('/') + line.left(eq), line.mid(eq + 1));
    }
    return entries;
}

} // namespace dialogtest

#endif
