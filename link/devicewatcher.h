#ifndef DEVICEWATCHER_H
#define DEVICEWATCHER_H

// Tells when the set of serial ports may have changed, without polling.
// Preferred source: a udev monitor on the "tty" subsystem (the "udev" source,
// so the device node exists when the event arrives), read through a socket
// notifier in the owner's thread. Where udevd does not run (containers, no
// /run/udev/control) no udev events ever arrive, so the device directory is
// watched instead.

#include <QObject>
#include <QString>

class QSocketNotifier;
class QFileSystemWatcher;
struct udev;
struct udev_monitor;

class DeviceWatcher : public QObject
{
    Q_OBJECT
public:
    enum Source { NoSource, UdevMonitor, DirectoryWatch };

    explicit DeviceWatcher(QObject* parent = nullptr);
    ~DeviceWatcher() override;

    // Picks the udev monitor when udevd runs, else watches /dev.
    bool Start();
    bool StartUdev();
    bool StartDirectoryWatch(const QString& directory = QStringLiteral("/dev"));
    void Stop();

    // While disabled, changes are not reported.
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return enabled; }
    Source ActiveSource() const { return source; }

    // Whether a udev daemon runs here, i.e. udev events can arrive.
    static bool UdevRunning(const QString& controlPath = QStringLiteral("/run/udev/control"));

signals:
    void devicesMayHaveChanged();

private slots:
    void procUdevReadable();
    void procDirectoryChanged();

private:
    Source source = NoSource;
    bool enabled = false;
    struct udev* udevContext = nullptr;
    struct udev_monitor* monitor = nullptr;
    QSocketNotifier* udevNotifier = nullptr;
    QFileSystemWatcher* directoryWatcher = nullptr;
};

#endif
