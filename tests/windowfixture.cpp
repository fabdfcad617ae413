/*
 * Drives whole-window tests against a simulated unit on a pseudo-terminal: settings are written
 * before a window starts, session-log lines are parsed, polled waits run through the event loop,
 * and queued actions answer modal dialogs. openWindowOn starts the unit if needed, points the VCom
 * Connection setting at its path, builds the window and waits until it is connected and holds the
 * unit's parameters. drainRequests then waits until queued requests have reached the unit and a
 * newer status record is shown. Each wait spins QTest::qWait, so timers and signals keep running
 * while it polls.
 */
#include "windowfixture.h"

#include "app/sessionlog.h"

#include "protocol/vcommanagerthread.h"
#include "settings/settingsmanager.h"
#include "ui_mainwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>
#include <cstring>
#include <deque>

// Window tests read every connection attempt back from the session log:
// nothing is folded into summaries there.
[[maybe_unused]] static const bool sessionLogUnfolded = (SessionLog::setSpellForNewLogs(0), true);

// The controller is declared before the server and so is built first, and the server is given its
// address.
SimulatedUnit::SimulatedUnit(const SimFaults& faults, const SimUnit& unit)
    : controller(faults, unit), server(&controller)
{
}

bool SimulatedUnit::start(const QString& stableLink)
{
    return server.start(stableLink);
}

void setSetting(const QString& group, const QString& key, const QString& value)
{
    // The window reads its settings when it starts, so this must run before the window is
    // constructed.
    SettingsManager settings;
    settings.SetValue(group, key, value);
}

QStringList sessionLogTexts()
{
    QFile f(QStringLiteral("logg.txt"));
    QStringList texts;
    // A missing log gives an empty list rather than a failure.
    if (!f.open(QIODevice::ReadOnly))
        return texts;
    const QList<QByteArray> lines = f.readAll().split('\n');
    bool header = true;
    for (const QByteArray& line : lines) {
        // trimmed() also strips the CR of the CRLF endings.
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.isEmpty())
            continue;
        // Only the first line that starts with "Date;Time;" is taken as the header and skipped.
        if (header && text.startsWith(QLatin1String("Date;Time;"))) {
            header = false;
            continue;
        }
        // section(';', 4) keeps everything from the fifth field on, so a text that contains
        // semicolons stays whole: "d;t;f;12;a;b" gives "a;b".
        texts << text.section(QLatin1Char(';'), 4);
    }
    return texts;
}

QStringList sessionLogTextsSince(int count)
{
    // A count beyond the number of entries gives an empty list.
    return sessionLogTexts().mid(count);
}

static bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is checked before the first wait, so one that already holds returns at once;
    // the timeout can be overrun by up to one 20 ms wait.
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(20);
    }
    return true;
}

bool waitConnected(MainWindow& window, int timeoutMs)
{
    // Both the connected flag and a LinkState of 2 must hold at the same poll.
    return waitFor([&] { return window.IsConnected() && window.LinkState() == 2; }, timeoutMs);
}

bool waitDisconnected(MainWindow& window, int timeoutMs)
{
    return waitFor([&] { return !window.IsConnected(); }, timeoutMs);
}

bool inOrder(const QStringList& texts, const QStringList& wanted)
{
    // This is a greedy subsequence match. With texts A, B, A, C, the wanted list A, C matches and
    // C, A does not; a repeated wanted entry needs its own occurrence.
    int next = 0;
    for (const QString& t : texts) {
        if (next < wanted.size() && t == wanted.at(next))
            ++next;
    }
    return next == wanted.size();
}

// The timer lambda holds only a weak reference, and lastAnswered, a QPointer, turns null once the
// answered dialog is deleted.
struct ModalAnswerer::State {
    std::deque<Action> actions;
    QTimer timer;
    QPointer<QWidget> lastAnswered;
};

ModalAnswerer::ModalAnswerer() : state(std::make_shared<State>()) {}

void ModalAnswerer::then(Action action)
{
    state->actions.push_back(std::move(action));
    // Only the first call connects and starts the timer; later calls just append, and the running
    // timer takes them in order.
    if (state->timer.isActive())
        return;
    std::weak_ptr<State> weak = state;
    state->timer.setInterval(20);
    QObject::connect(&state->timer, &QTimer::timeout, [weak] {
        auto s = weak.lock();
        if (!s || s->actions.empty())
            return;
        QWidget* modal = QApplication::activeModalWidget();
        // Skipping the last dialog answered stops one dialog that stays open across several ticks
        // from consuming more than one action.
        if (!modal || modal == s->lastAnswered)
            return;
        s->lastAnswered = modal;
        // The action is popped before it runs, so the queue has already moved on if the action
        // opens another dialog.
        Action next = std::move(s->actions.front());
        s->actions.pop_front();
        next(modal);
    });
    state->timer.start();
}

bool ModalAnswerer::allAnswered() const
{
    return state->actions.empty();
}

ModalAnswerer::~ModalAnswerer()
{
    // Stopping the timer ends the ticks; the weak pointer also covers any tick after the state is
    // freed.
    state->timer.stop();
}

ModalAnswerer::Action typePasswordAndAccept(const QString& word)
{
    return [word](QWidget* modal) {
        // Only the first line edit in the dialog gets the word, and accept() runs only for a
        // QDialog.
        if (auto* entry = modal->findChild<QLineEdit*>())
            entry->setText(word);
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->accept();
    };
}

ModalAnswerer::Action closeDialog()
{
    return [](QWidget* modal) { modal->close(); };
}

ModalAnswerer::Action pressButton(int standardButton)
{
    return [standardButton](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (QAbstractButton* b = box->button(QMessageBox::StandardButton(standardButton))) {
                b->click();
                return;
            }
        }
        // When the modal is not a message box or lacks that button, it is closed instead.
        modal->close();
    };
}

// ---- Parameter pages, calibration and access ----

QString servicePassword(const QString& page)
{
    QFile file(qEnvironmentVariable("QUORVEL_SOURCE_DIR") + QStringLiteral("/docs/service.md"));
    // A missing note gives an empty word.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QString note = QString::fromUtf8(file.readAll());
    // This matches a line of the form "- <page>" and captures the first backtick-quoted word after
    // it on the same line. escape() makes the page name literal, and captured(1) is empty when
    // there is no match.
    const QRegularExpression line(QStringLiteral("^- ") + QRegularExpression::escape(page) +
                                      QStringLiteral("[^`\\n]*`([^`]+)`"),
                                  QRegularExpression::MultilineOption);
    return line.match(note).captured(1);
}

bool windowHoldsUnitParams(const MainWindow& window, const SimController& controller)
{
    const param_t& shown = window.DeviceParams();
    const param_t& stored = controller.params();
    // The shown image must be of kind 2, and every byte after the first must equal the unit's
    // stored bytes.
    return shown.kind() == 2 && std::memcmp(shown.bytes + 1, stored.bytes + 1, sizeof shown.bytes - 1) == 0;
}

std::unique_ptr<MainWindow> openWindowOn(SimulatedUnit& unit, int timeoutMs)
{
    // The unit is started only if its server is not already up. On any failure or timeout nullptr
    // is returned, and the window built so far is destroyed with its unique_ptr.
    if (!unit.server.isUp() && !unit.start())
        return nullptr;
    setSetting(QStringLiteral("VCom"), QStringLiteral("Connection"), unit.path());
    auto window = std::make_unique<MainWindow>();
    if (!waitConnected(*window, timeoutMs))
        return nullptr;
    if (!waitFor([&] { return windowHoldsUnitParams(*window, unit.controller); }, timeoutMs))
        return nullptr;
    return window;
}

bool drainRequests(MainWindow& window, SimulatedUnit& unit, int timeoutMs)
{
    if (!waitFor([&] { return window.manager() && window.manager()->QueuedMessages().isEmpty(); }, timeoutMs))
        return false;
    // The manager sends in queue order and the unit answers in arrival order.
    const int polls = unit.controller.requestCount(ID_STATUS);
    if (!waitFor([&] { return unit.controller.requestCount(ID_STATUS) >= polls + 2; }, timeoutMs))
        return false;
    // The counter text is read only after the polls, so the wait below needs a record newer than
    // those polls.
    const QString shown = window.form()->label_Counter->text();
    return waitFor([&] { return window.form()->label_Counter->text() != shown; }, timeoutMs);
}
