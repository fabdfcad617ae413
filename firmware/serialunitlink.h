#ifndef SERIALUNITLINK_H
#define SERIALUNITLINK_H

// The link to a unit on a serial port without a window: the serial channel,
// the communication manager and the little of the window's dispatch and
// watchdog a firmware transaction needs (version, parameter image, status,
// write acknowledgements with the read-back after the last one). The command
// line and the tests of the transaction use it.
//
// In offline mode the channel touches no port and offline mode's simulated
// controller answers in-process; the port name is then unused, and the unit
// is back after its boot loader once the controller's line has returned.

#include "console/statusrecord.h"
#include "console/versiontext.h"
#include "firmware/firmwareunitlink.h"
#include "link/vcom.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class OfflinePeer;
class SessionLog;
class SettingsManager;
class VComManagerThread;

class SerialUnitLink : public QObject, public FirmwareUnitLink
{
    Q_OBJECT
public:
    // `port` is a device path or a bare name under /dev. The link writes its
    // opening and closing into `log` as the window does; `log` may be null.
    SerialUnitLink(SettingsManager* settings, const QString& port, SessionLog* log = nullptr,
                   QObject* parent = nullptr);
    ~SerialUnitLink() override;

    // Opens the port and starts the exchange; false when it cannot be opened.
    bool open();
    QString portName() const { return m_port; }
    // Why the last open failed, for a person.
    QString openError() const { return m_openError; }
    // Both the version and the parameter image have come in this connection.
    bool unitReported() const { return m_versionSeen && m_imageSeen; }
    // Offline mode's simulated controller; null unless offline at construction.
    OfflinePeer* offlinePeer() const { return m_peer.get(); }

    bool isConnected() const override { return m_connected; }
    param_t deviceParams() const override { return m_params; }
    StatusRecord statusRecord() const override { return m_status; }
    QString firmwareVersionText() const override;
    void requestParams() override;
    int dropQueuedWrites() override;
    void holdPolling(bool hold) override;
    void sendBootLoaderCommand() override;
    void downloadStarted() override;
    void downloadEnded() override;
    void writeParams(const QList<int>& ids, const param_t& params) override;
    bool writesAcknowledged() const override { return m_writesPending < 0; }
    void takeOffline() override;
    bool reconnect() override;
    void leaveDown() override;

signals:
    // Every reply, after the link has taken it in.
    void reply(MsgU_t msg);
    // While a download runs: the unit has had time to leave (every watchdog tick).
    void bootLoaderModeDue();
    // The unit stopped answering within the watchdog; the link is down.
    void lost();

private slots:
    void procReply(MsgU_t msg);
    void procStartTimer(bool start, int ms);
    void procWatchdog();

private:
    void closePort();
    void log(const QString& text, int line);

    SettingsManager* m_settings;
    SessionLog* m_log;
    QString m_port;
    QString m_openError;
    VCom m_channel;
    int m_mode;
    std::unique_ptr<OfflinePeer> m_peer;
    std::unique_ptr<VComManagerThread> m_manager;
    QTimer m_watchdog;
    bool m_connected = false;
    bool m_held = false;
    bool m_downloading = false;
    bool m_versionSeen = false;
    bool m_imageSeen = false;
    int m_writesPending = 0;
    param_t m_params = {};
    StatusRecord m_status;
    int32_t m_version[VERSION_FIELD_COUNT] = {};
};

#endif
