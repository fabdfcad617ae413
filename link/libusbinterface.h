#ifndef LIBUSBINTERFACE_H
#define LIBUSBINTERFACE_H

// USB bulk channel to the controller's CDC data interface through libusb 0.1.
//
// Threads: Open, Close, Reset and the transmit slot run in the GUI thread,
// Read in the manager thread. A read and a write use the handle side by side
// (they go to different endpoints), so a transmit never waits behind the
// manager's blocking reads; opening, closing and resetting have the handle
// alone and wait for the call under way (each is bounded by its time-out), so
// a Close can never free the handle under a running read. The reply flag is
// set before the frame leaves, so a fast reply can never clear it first.

#include <QByteArray>
#include <QObject>
#include <QString>

#include "link/handleguard.h"

#include <atomic>

struct usb_dev_handle;
class SettingsManager;

class libusbinterface : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 VendorId = 0x3F41;
    static constexpr quint16 ProductId = 0x6A2C;
    static constexpr quint8 DataInterfaceClass = 10;
    static constexpr int Configuration = 1;
    static constexpr int DataInterface = 1;
    static constexpr int EndpointOut = 0x03;
    static constexpr int EndpointIn = 0x81;
    static constexpr int TransferTimeoutMs = 150;
    static constexpr int ReplyTimeoutMs = 20000;
    // Every bulk read takes a whole buffer: a smaller one than the device's
    // packet makes the library fail the read with -EOVERFLOW.
    static constexpr int ReadBufferSize = 256;

    explicit libusbinterface(SettingsManager* settings);
    ~libusbinterface() override;

    bool OpenDefault();
    bool Open(quint16 vendor, quint16 product);
    bool FindDevice(quint16 vendor, quint16 product, quint8 interfaceClass);
    bool Close();
    int Reset();
    bool Write(char* data, int* size);
    bool Read(char* buffer, int* size);

    bool IsOpened() const { return opened.load(); }
    bool IsAwaitingData() const { return awaitingData.load(); }
    // The reply timer gave up on the outstanding reply.
    void SetReplySeen() { awaitingData.store(false); }

    // Whether a negative Read/Write result is the library's time-out.
    static bool IsTimeout(int result);

public slots:
    bool procSerialDataTransfer(QByteArray data, bool start_timer);

signals:
    void sig_StartTimer(bool start, int time);
    void sig_Log(QString txt, int line, QString file);

private:
    bool openLocked(quint16 vendor, quint16 product);
    bool findDeviceLocked(quint16 vendor, quint16 product, quint8 interfaceClass);
    void detachKernelDriverLocked();
    bool configurationActiveLocked(int configuration);
    void closeLocked();
    bool writeInUse(char* data, int* size);
    void log(const QString& text, int line);

    std::atomic<bool> awaitingData{false};
    std::atomic<bool> opened{false};
    usb_dev_handle* handle = nullptr;
    SettingsManager* settings;

    // Shared by the calls on the handle, sole for changing it. The read
    // buffer and its surplus belong to the one reading thread, and to whoever
    // has the guard alone.
    HandleGuard guard;
    char readBuffer[ReadBufferSize];
    int surplusStart = 0;
    int surplusEnd = 0;
};

#endif
