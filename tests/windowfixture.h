#ifndef WINDOWFIXTURE_H
#define WINDOWFIXTURE_H

// Shared fixture for tests that run the whole window against the simulated
// controller over a real pseudo-terminal, offscreen.

#include "app/mainwindow.h"
#include "sim/ptyserver.h"
#include "sim/simcontroller.h"

#include <QStringList>
#include <functional>
#include <memory>

// The simulated unit on a pseudo-terminal, served from the test's event loop.
class SimulatedUnit
{
public:
    explicit SimulatedUnit(const SimFaults& faults = SimFaults(), const SimUnit& unit = SimUnit());
    // With a stable link the unit keeps its path across a hang-up or a
    // firmware update, as a by-id link does.
    bool start(const QString& stableLink = QString());
    QString path() const { return server.clientPath(); }
    SimController controller;
    PtyServer server;
};

// Writes settings before a window is made (the window reads them at start).
void setSetting(const QString& group, const QString& key, const QString& value);

// Session-log entry texts (the fifth column of logg.txt), in order.
QStringList sessionLogTexts();
// Texts logged after the given count of entries.
QStringList sessionLogTextsSince(int count);

// Waits until the window shows a live link (green indicator, connected).
bool waitConnected(MainWindow& window, int timeoutMs = 20000);
bool waitDisconnected(MainWindow& window, int timeoutMs = 20000);

// True when `wanted` occurs in `texts` in this order (other entries may come between).
bool inOrder(const QStringList& texts, const QStringList& wanted);

// Answers the next modal dialogs: each action receives the active modal
// widget once one is shown. Actions run in order, from the event loop.
class ModalAnswerer
{
public:
    using Action = std::function<void(QWidget* modal)>;
    ModalAnswerer();
    void then(Action action);
    bool allAnswered() const;
    ~ModalAnswerer();

private:
    struct State;
    std::shared_ptr<State> state;
};

// Common answers.
ModalAnswerer::Action typePasswordAndAccept(const QString& word);
ModalAnswerer::Action closeDialog();           // reject / close button
ModalAnswerer::Action pressButton(int standardButton);  // QMessageBox::StandardButton

// ---- Parameter pages, calibration and access ----

// The supervisor word that the service note gives for a page ("Protected
// parameters" or "Download Software"); empty when the note has none.
QString servicePassword(const QString& page);

// Makes a window on the unit's terminal and waits until it is connected and
// shows the unit's parameter image (device_params equal to what the unit stores).
std::unique_ptr<MainWindow> openWindowOn(SimulatedUnit& unit, int timeoutMs = 20000);

// True once the window's device_params equal the unit's stored parameters.
bool windowHoldsUnitParams(const MainWindow& window, const SimController& controller);

// Waits until everything the window has queued so far has reached the unit:
// the manager's queue is empty and the unit has answered two more polls since.
// Then waits for the window to show one more status record, as a reply can
// still be on its way when the unit takes the next poll.
bool drainRequests(MainWindow& window, SimulatedUnit& unit, int timeoutMs = 20000);

#endif
