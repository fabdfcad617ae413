#ifndef VCOM_H
#define VCOM_H

// The channel object for the controller's virtual serial port: opens it with
// the stored line parameters, cuts received bytes into frames and hands them
// to the communication manager through the receive ring, writes the frames
// the manager sends, reports line errors, reopens a lost port once, and keeps
// the list of serial ports present.
//
// Lives in the GUI thread. The manager thread touches only the ring
// (RingEmpty/RingCount/RingPop/Ring) and SetBootLoaderSent; the GUI refresh
// thread only CheckLineError.

#include "link/devicewatcher.h"
#include "link/framecutter.h"
#include "link/rxring.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QSerialPort>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>

class SettingsManager;

class VCom : public QObject
{
    Q_OBJECT
public:
    // Lists the names of the serial ports present; replaceable for tests.
    using PortEnumerator = std::function<QStringList()>;
    static QStringList SystemPortNames();

    explicit VCom(SettingsManager* settings, PortEnumerator enumerate = &VCom::SystemPortNames);
    ~VCom() override;

    void CreatePort();
    bool OpenPort(const QString& name);
    void ApplySerialOptions();
    bool IsOpen() const;
    bool Close();
    void ClosePort();
    bool CheckLineError();
    QStringList PortErrors();
    QStringList PortList() const;
    void SetFrameSeen();
    bool GetFrame(uint8_t* destination);
    void SetBootLoaderSent();

    // Consumer side of the receive ring (manager thread).
    bool RingEmpty();
    int RingCount();
    bool RingPop(uint8_t* byte);
    RxRing& Ring() { return ring; }

    // Feeds bytes into the receive path as if the port had delivered them
    // (simulated replies in offline mode; tests).
    void InjectReceived(const QByteArray& bytes);

    void SetPortEnumerator(PortEnumerator enumerate);

    QString portName;  // the name last given to OpenPort

public slots:
    void procSerialDataReceive();
    bool procSerialDataTransfer(QByteArray data, bool start_timer);
    bool procSerialDataTransfer(QByteArray data, bool start_timer, int expected_lines);
    bool procSerialDataTransfer(QByteArray data, bool start_timer, bool skip_exp_lines);
    void procSerialDataReceiveASCII();
    void procExceptionInSerial(QSerialPort::SerialPortError error);
    void procBytesWritten(qint64 bytes);
    void procAboutToClose();
    void procSignalStatus(QString status, QDateTime dt);
    void procRingChanged(bool state);
    void procDsrChanged(bool state);
    void procCtsChanged(bool state);
    void Enumerate(QStringList serialPortList);
    void _q_processWatcher();

signals:
    void sig_StartTimer(bool start, int time);
    void sig_SignalStatus(QString status, QDateTime dt, bool line_error, int line_error_value);
    void sig_BootLoaderMode_Sent();
    void sig_portListChanged(QStringList list);
    void sig_EnumerationChanged(QStringList list);
    void sig_Log(QString txt, int line, QString file);
    void sig_TxWriteError();
    void sig_ComExceptionError();
    // The port failed under an open link and the one reopen did not bring it back.
    void sig_PortLost();

private:
    void initEnumerator();
    bool offline() const;
    void log(const QString& text, int line);
    void handleReceived(const QByteArray& bytes);
    void storeFrame(const QByteArray& frame);
    void pushToRing(const QByteArray& bytes);
    void reportCutEvents(const QVector<CutEvent>& events, int line);
    void startNewConnection();
    void schedulePortLost();
    void procPortLost();
    int currentErrorCode() const;

    QSerialPort* port = nullptr;
    bool frameValid = false;
    uint8_t lastFrame[FrameCutter::MaxFrame] = {};
    QStringList portList;
    SettingsManager* settings = nullptr;
    RxRing ring;
    std::atomic<bool> bootLoaderSent{false};
    QStringList previousPorts;
    bool timerRunning = false;

    // Text mode.
    int expectedLines = 0;
    int countedLines = 0;
    bool waitingForLines = false;
    bool skipExpectedLines = false;
    QElapsedTimer lastTransmission;

    DeviceWatcher* watcher = nullptr;

    FrameCutter cutter;
    QElapsedTimer receiveClock;  // when each read arrived, for the cutter
    PortEnumerator enumeratePorts;
    // The port's error code as last reported, for the refresh thread.
    std::atomic<int> lineError{QSerialPort::NoError};
    bool ringFullReported = false;  // one log entry per full-ring episode
    bool portLostPending = false;   // a close-and-reopen is queued
    bool reopenSpent = false;       // reopened once; again only after data or OpenPort
};

// What a Linux user does when opening `devicePath` is refused: names the group
// that owns the node when it can be read.
QString permissionHint(const QString& devicePath);

#endif
