/*
 * Reports that the set of serial devices may have changed, from one of two sources. The first is a
 * udev monitor socket read by a socket notifier; the second is a file-system watch on a directory.
 * Start uses udev only when the control path exists and StartUdev succeeds, and otherwise falls
 * back to the directory watch. Each Start* calls Stop first, so at most one source is live at a
 * time. The enabled flag starts false, so nothing is reported until SetEnabled(true).
 */
#include "link/devicewatcher.h"

#include <QDebug>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSocketNotifier>

#include <libudev.h>

namespace {
// Bounds one drain, so a flood of events can never hold the event loop.
constexpr int MaxEventsPerActivation = 1024;
}

DeviceWatcher::DeviceWatcher(QObject* parent) : QObject(parent) {}

DeviceWatcher::~DeviceWatcher()
{
    // Stop releases the udev context and monitor, which deleting the QObject children alone would
    // not free.
    Stop();
}

bool DeviceWatcher::UdevRunning(const QString& controlPath)
{
    return QFileInfo::exists(controlPath);
}

bool DeviceWatcher::Start()
{
    // A failed StartUdev on a host where udev runs still ends in the directory watch.
    if (UdevRunning() && StartUdev())
        return true;
    return StartDirectoryWatch();
}

bool DeviceWatcher::StartUdev()
{
    // Without this Stop, a second Start would leak the previous context, monitor, notifier or
    // watcher.
    Stop();
    udevContext = udev_new();
    if (!udevContext) {
        qWarning() << "Port watcher: udev_new failed";
        return false;
    }
    monitor = udev_monitor_new_from_netlink(udevContext, "udev");
    if (!monitor || udev_monitor_filter_add_match_subsystem_devtype(monitor, "tty", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor) < 0) {
        qWarning() << "Port watcher: cannot monitor udev events for tty devices";
        // Stop unrefs whichever of monitor and context were already created before the failing
        // step.
        Stop();
        return false;
    }
    const int fd = udev_monitor_get_fd(monitor);
    if (fd < 0) {
        Stop();
        return false;
    }
    udevNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    // A watcher started while disabled leaves the socket unread until SetEnabled(true) turns the
    // notifier on.
    udevNotifier->setEnabled(enabled);
    connect(udevNotifier, &QSocketNotifier::activated, this, &DeviceWatcher::procUdevReadable);
    source = UdevMonitor;
    qDebug() << "Port watcher: udev monitor on the tty subsystem";
    return true;
}

bool DeviceWatcher::StartDirectoryWatch(const QString& directory)
{
    Stop();
    directoryWatcher = new QFileSystemWatcher(this);
    if (!directoryWatcher->addPath(directory)) {
        qWarning() << "Port watcher: cannot watch" << directory;
        Stop();
        return false;
    }
    connect(directoryWatcher, &QFileSystemWatcher::directoryChanged, this,
            &DeviceWatcher::procDirectoryChanged);
    source = DirectoryWatch;
    qDebug() << "Port watcher: no udev events here, watching" << directory;
    return true;
}

void DeviceWatcher::Stop()
{
    // The notifier watches the monitor's descriptor, so it is deleted before the monitor that owns
    // that descriptor is unreffed.
    delete udevNotifier;
    udevNotifier = nullptr;
    if (monitor)
        udev_monitor_unref(monitor);
    monitor = nullptr;
    if (udevContext)
        udev_unref(udevContext);
    udevContext = nullptr;
    delete directoryWatcher;
    directoryWatcher = nullptr;
    source = NoSource;
}

void DeviceWatcher::SetEnabled(bool on)
{
    enabled = on;
    if (udevNotifier)
        udevNotifier->setEnabled(on);
}

void DeviceWatcher::procUdevReadable()
{
    // Drain everything pending: the notifier fires again only for new data.
    // The monitor's socket is non-blocking, so an empty queue ends the loop.
    int received = 0;
    while (received < MaxEventsPerActivation) {
        udev_device* device = udev_monitor_receive_device(monitor);
        if (!device)
            break;
        // Events are only counted, so listeners learn nothing of which device changed and must
        // look again themselves.
        udev_device_unref(device);
        ++received;
    }
    // One signal per drain, however many events were read: 300 queued events give a single
    // devicesMayHaveChanged.
    if (received > 0 && enabled)
        emit devicesMayHaveChanged();
}

void DeviceWatcher::procDirectoryChanged()
{
    // A directory watch has no notifier to switch off, so the enabled flag is checked here
    // instead.
    if (enabled)
        emit devicesMayHaveChanged();
}
