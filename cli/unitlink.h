#ifndef CLI_UNITLINK_H
#define CLI_UNITLINK_H

// The command line's link to one unit: the serial channel (or offline mode's
// simulated controller), the communication manager with its pacing, and the
// reply watchdog, wired as the window wires them. Commands queue requests on
// the manager and wait here, running the event loop, for what they need.
//
// A unit is lost when the watchdog expires (no reply within 2 s of a
// transmission) or the port fails under the link; every wait then ends.

#include "console/statusrecord.h"
#include "console/versiontext.h"
#include "link/msgtypes.h"

#include <QObject>
#include <QString>
#include <functional>

class OfflinePeer;
class QTimer;
class SessionLog;
class SettingsManager;
class VCom;
class VComManagerThread;

class UnitLink : public QObject
{
    Q_OBJECT
public:
    static constexpr int FirstReplyLimitMs = 10000;

    UnitLink(SettingsManager* settings, SessionLog* log, QObject* parent = nullptr);
    ~UnitLink() override;

    // Opens the port (ignored offline) and starts the manager; false with
    // errorText() when the port cannot be opened.
    bool open(const QString& portName);
    // Waits for the version, the parameter image and a status record.
    bool waitUntilKnown();
    // Waits until every queued request went out and the unit answered after
    // it: an unanswered command (the knob calibration's) is otherwise lost
    // when the program ends right after queueing it.
    bool flush();
    void close();

    // Runs the event loop until done() holds (true), or the unit is lost or
    // timeoutMs pass (false).
    bool waitFor(const std::function<bool()>& done, int timeoutMs);

    bool isLost() const { return lost; }
    QString errorText() const { return error; }
    QString portName() const { return port; }
    bool offline() const;

    VComManagerThread* manager() const { return pManager; }
    // The serial channel and offline mode's controller, for procedures that
    // take the unit through its boot loader.
    VCom* serialChannel() const { return channel; }
    OfflinePeer* offlinePeer() const { return peer; }
    SettingsManager* settingsStore() const { return settings; }
    SessionLog* sessionLog() const { return log; }

    // What the unit reported last.
    bool hasVersion() const { return versionReports > 0; }
    bool hasParams() const { return paramImages > 0; }
    bool hasStatus() const { return statusReports > 0; }
    const int32_t* version() const { return versionFields; }
    QString versionText() const { return firmwareVersionText(versionFields); }
    const param_t& params() const { return deviceParams; }
    const StatusRecord& status() const { return lastStatus; }
    int paramImageCount() const { return paramImages; }
    int statusCount() const { return statusReports; }
    int writeAcknowledgements() const { return writeAcks; }

signals:
    void statusReceived(const StatusRecord& record);
    void unitLost(const QString& reason);

private:
    void procMessage(MsgU_t msg);
    void procWatchdog(bool start, int time);
    void loseUnit(const QString& reason, const QString& logText);
    void logEntry(const QString& text, int line, const QString& file);

    SettingsManager* settings;
    SessionLog* log;
    VCom* channel = nullptr;
    OfflinePeer* peer = nullptr;
    VComManagerThread* pManager = nullptr;
    QTimer* watchdog = nullptr;
    QString port;
    QString error;
    bool lost = false;
    bool started = false;

    int32_t versionFields[VERSION_FIELD_COUNT] = {};
    param_t deviceParams = {};
    StatusRecord lastStatus;
    int versionReports = 0;
    int paramImages = 0;
    int statusReports = 0;
    int writeAcks = 0;
    int replies = 0;
};

#endif
