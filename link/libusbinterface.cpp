/*
 * Drives one USB device through the libusb-0.1 API, guarded by a HandleGuard. Open, Close, Reset,
 * FindDevice and the destructor take the guard alone, while Read, Write and procSerialDataTransfer
 * share it. Opening scans the buses, selects the configuration only if it is not already active,
 * detaches a kernel driver and then claims the data interface. Read pulls one bulk transfer into
 * readBuffer and hands it out in pieces. A write that expects a reply sets awaitingData and starts
 * the reply timer, and the first delivered bytes clear both again.
 */
#include "link/libusbinterface.h"

#include "app/sessionlog.h"
#include "settings/settingsmanager.h"

#include <QDebug>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <shared_mutex>
#include <usb.h>

libusbinterface::libusbinterface(SettingsManager* s) : QObject(nullptr), settings(s)
{
}

libusbinterface::~libusbinterface()
{
    // Taking the guard alone makes the destructor wait for any read or write still inside.
    std::lock_guard<HandleGuard> sole(guard);
    closeLocked();
}

void libusbinterface::log(const QString& text, int line)
{
    emit sig_Log(text, line, QString::fromUtf8(SessionLog::sourceBaseName(__FILE__)));
}

bool libusbinterface::IsTimeout(int result)
{
    return result == -ETIMEDOUT;
}

bool libusbinterface::OpenDefault()
{
    return Open(VendorId, ProductId);
}

bool libusbinterface::Open(quint16 vendor, quint16 product)
{
    std::lock_guard<HandleGuard> sole(guard);
    return openLocked(vendor, product);
}

bool libusbinterface::openLocked(quint16 vendor, quint16 product)
{
    // Reopening first releases the interface and closes the old handle.
    if (opened.load() || handle)
        closeLocked();
    // A new session owes no reply and carries no bytes of the last one.
    awaitingData.store(false);
    surplusStart = surplusEnd = 0;

    qDebug("Initializing LibUSB");
    usb_init();
    // On success the scan leaves handle set and opened true; on failure handle stays null, because
    // it was closed above.
    if (!findDeviceLocked(vendor, product, DataInterfaceClass))
        return false;

    // Selecting the active configuration again is refused while cdc_acm holds
    // the interfaces, and would make the kernel probe its drivers anew.
    if (configurationActiveLocked(Configuration)) {
        qDebug("Configuration %d already active", Configuration);
    } else {
        const int rc = usb_set_configuration(handle, Configuration);
        if (rc < 0) {
            qCritical("Cannot set configuration 1.");
            // Closing here releases the handle that the scan opened.
            closeLocked();
            return false;
        }
        qDebug("Configuration setted");
    }

    // A configuration just selected has been probed too: detach afterwards.
    detachKernelDriverLocked();

    const int rc = usb_claim_interface(handle, DataInterface);
    if (rc < 0) {
        qCritical("Cannot claim interface.");
        closeLocked();
        return false;
    }
    qDebug("Interface claimed");
    log(QStringLiteral("LibUSB device 0x%1:0x%2 opened")
            .arg(vendor, 4, 16, QLatin1Char('0'))
            .arg(product, 4, 16, QLatin1Char('0')),
        __LINE__);
    return true;
}

void libusbinterface::detachKernelDriverLocked()
{
    char driver[64] = {};
    // Passing one byte less than the buffer keeps the zero-filled last byte as the string
    // terminator.
    if (usb_get_driver_np(handle, DataInterface, driver, sizeof driver - 1) != 0)
        return;  // no kernel driver holds the interface
    const QString text = QStringLiteral(
        "Detaching kernel driver \"%1\" from the USB data interface: its serial port "
        "disappears until the unit is replugged")
                             .arg(QString::fromLocal8Bit(driver));
    qWarning().noquote() << text;
    log(text, __LINE__);
    const int rc = usb_detach_kernel_driver_np(handle, DataInterface);
    // A failed detach is only reported, and opening goes on to the claim.
    if (rc < 0)
        qCritical("Cannot detach kernel driver: %d", rc);
}

bool libusbinterface::configurationActiveLocked(int configuration)
{
    char value = 0;
    // The standard GET_CONFIGURATION request returns one byte; any other result counts as not
    // active, so the configuration is then set.
    const int rc = usb_control_msg(handle, USB_ENDPOINT_IN | USB_TYPE_STANDARD | USB_RECIP_DEVICE,
                                   USB_REQ_GET_CONFIGURATION, 0, 0, &value, 1, TransferTimeoutMs);
    return rc == 1 && quint8(value) == configuration;
}

bool libusbinterface::FindDevice(quint16 vendor, quint16 product, quint8 interfaceClass)
{
    std::lock_guard<HandleGuard> sole(guard);
    return findDeviceLocked(vendor, product, interfaceClass);
}

bool libusbinterface::findDeviceLocked(quint16 vendor, quint16 product, quint8 interfaceClass)
{
    qDebug("Scanning for device with VendorId = 0x%04x and ProductId = 0x%04x", vendor, product);
    usb_find_busses();
    usb_find_devices();

    bool found = false;
    // Every bus and device is scanned, and each matching alternate setting reopens the device, so
    // the last match is the one kept.
    for (usb_bus* bus = usb_get_busses(); bus; bus = bus->next) {
        for (struct usb_device* dev = bus->devices; dev; dev = dev->next) {
            if (dev->descriptor.idVendor != vendor || dev->descriptor.idProduct != product)
                continue;
            const usb_config_descriptor* config = dev->config;
            if (!config || dev->descriptor.bNumConfigurations == 0) {
                qWarning("Device without configuration descriptor skipped");
                continue;
            }
            qDebug("No of interfaces found: %i", int(config->bNumInterfaces));
            qDebug("Configuration number: %i", int(config->iConfiguration));
            if (!config->interface && config->bNumInterfaces > 0) {
                qWarning("Device without interface descriptors skipped");
                continue;
            }
            for (int i = 0; i < config->bNumInterfaces; ++i) {
                qDebug("Interface: %i", i);
                const usb_interface& iface = config->interface[i];
                if (!iface.altsetting)
                    continue;
                // The loop is bounded by USB_MAXALTSETTING as well as by the count the descriptor
                // claims.
                for (int a = 0; a < iface.num_altsetting && a < USB_MAXALTSETTING; ++a) {
                    const usb_interface_descriptor& alt = iface.altsetting[a];
                    qDebug("Alt_Setting: %i", int(alt.bAlternateSetting));
                    qDebug("Number of endpoints: %i", int(alt.bNumEndpoints));
                    if (alt.endpoint) {
                        for (int e = 0; e < alt.bNumEndpoints; ++e)
                            qDebug("Endpoint adress: 0x%02X", unsigned(alt.endpoint[e].bEndpointAddress));
                    }
                    qDebug("Interface class: %i", int(alt.bInterfaceClass));
                    if (alt.bInterfaceClass != interfaceClass)
                        continue;
                    qDebug("Device found!!");
                    usb_dev_handle* h = usb_open(dev);
                    if (!h) {
                        qCritical("Could not open USB device");
                        // Nothing stays open when the scan fails.
                        closeLocked();
                        return false;
                    }
                    // A later match replaces the kept one, which must not leak.
                    if (handle)
                        usb_close(handle);
                    handle = h;
                    opened.store(true);
                    found = true;
                }
            }
        }
    }
    if (found)
        return true;
    qDebug("Cannot find specified device");
    return false;
}

bool libusbinterface::Close()
{
    qDebug("Closing LibUSB");
    std::lock_guard<HandleGuard> sole(guard);
    closeLocked();
    return true;
}

void libusbinterface::closeLocked()
{
    if (handle) {
        // The interface is released before the handle closes.
        usb_release_interface(handle, DataInterface);
        usb_close(handle);
        handle = nullptr;
    }
    // These flags are cleared even when no handle was open.
    opened.store(false);
    awaitingData.store(false);
    surplusStart = surplusEnd = 0;
}

int libusbinterface::Reset()
{
    std::lock_guard<HandleGuard> sole(guard);
    if (!handle) {
        qCritical("Usb connection not opened");
        return -ENODEV;
    }
    // The result is usb_reset's own code, while -ENODEV means no handle was open.
    return usb_reset(handle);
}

bool libusbinterface::Write(char* data, int* size)
{
    std::shared_lock<HandleGuard> use(guard);
    return writeInUse(data, size);
}

bool libusbinterface::writeInUse(char* data, int* size)
{
    qDebug() << QString::asprintf("Write size: %i", *size);
    if (!opened.load() || !handle) {
        qCritical("Usb connection not opened");
        return false;
    }
    const int wanted = *size;
    const int rc = usb_bulk_write(handle, EndpointOut, data, wanted, TransferTimeoutMs);
    *size = rc;
    if (rc < 0) {
        qCritical("Bulk xfer write failed");
        return false;
    }
    // A short write counts as a failure, although *size still reports how many bytes went out.
    if (rc < wanted) {
        qCritical("Bulk xfer write incomplete: %d of %d bytes", rc, wanted);
        return false;
    }
    return true;
}

bool libusbinterface::Read(char* buffer, int* size)
{
    // This check avoids waiting for the guard when nothing is open; handle is checked again once
    // the guard is held.
    if (!opened.load()) {
        qCritical("Usb connection not opened");
        return false;
    }
    std::shared_lock<HandleGuard> use(guard);
    if (!handle) {  // closed while this read waited for the guard
        qCritical("Usb connection not opened");
        return false;
    }
    // A negative request is treated as zero.
    const int wanted = std::max(0, *size);
    // A new transfer starts only when the surplus is used up, and a zero-size request then returns
    // without touching the device.
    if (surplusEnd == surplusStart) {
        surplusStart = surplusEnd = 0;
        if (wanted == 0) {
            *size = 0;
            return true;
        }
        // The full buffer is requested whatever the caller asked for. If 64 bytes arrive and 40
        // are wanted, this Read returns 40 and the next returns the other 24 without another
        // transfer.
        const int rc = usb_bulk_read(handle, EndpointIn, readBuffer, ReadBufferSize, TransferTimeoutMs);
        if (rc < 0) {
            *size = rc;
            if (IsTimeout(rc)) {
                // Nothing arrived yet: the normal case of a polling reader.
                qDebug() << QString::asprintf("Bulk xfer read failed: %i", rc);
            } else {
                qCritical() << QString::asprintf("Bulk xfer read failed: %i", rc);
                log(QStringLiteral("USB read failed: %1").arg(rc), __LINE__);
            }
            return false;
        }
        // The clamp keeps surplusEnd inside readBuffer.
        surplusEnd = std::min(rc, ReadBufferSize);
    }
    // Bytes beyond what the caller asked for stay for the next Read.
    const int n = std::min(wanted, surplusEnd - surplusStart);
    std::memcpy(buffer, readBuffer + surplusStart, size_t(n));
    surplusStart += n;
    *size = n;
    // The reply timer is stopped with sig_StartTimer(false, 0) as soon as any bytes are delivered.
    if (n > 0) {
        awaitingData.store(false);
        emit sig_StartTimer(false, 0);
    }
    return true;
}

bool libusbinterface::procSerialDataTransfer(QByteArray data, bool start_timer)
{
    try {
        // While offline the frame is not sent, but the call still reports success.
        if (settings && settings->IsOffline())
            return true;
        std::shared_lock<HandleGuard> use(guard);
        // An unopened device also drops the frame with success.
        if (!opened.load())
            return true;
        if (awaitingData.load())
            return true;  // a reply is still outstanding: the frame is dropped
        // Flag and timer first: the reply may be read before the write returns.
        if (start_timer) {
            awaitingData.store(true);
            emit sig_StartTimer(true, ReplyTimeoutMs);
        }
        int size = data.size();
        // The write result is ignored, and the caller sees true either way.
        writeInUse(data.data(), &size);
        return true;
    } catch (...) {
        qDebug("Ooops! Could not access libusbinterface port when writing!");
        return false;
    }
}
