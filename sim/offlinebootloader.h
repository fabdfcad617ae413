#ifndef OFFLINEBOOTLOADER_H
#define OFFLINEBOOTLOADER_H

// Offline mode's simulated controller taken through a firmware update by the
// real dfu-util, as quorvel-sim takes its unit: a BootLoaderSwitch drives the
// offline peer's line over a private state folder, and dfu-util runs with the
// boot loader stand-in (our libusb-1.0.so.0) first on its library path and
// QUORVEL_DFU_STATE naming that folder. Only dfu-util's own environment
// changes; the program's stays as it is.

#include "sim/bootloader/bootloaderswitch.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class OfflinePeer;

class OfflineBootLoader
{
public:
    // Where the stand-in may be, nearest first: beside the build tree's
    // programs, then the installed package's private folder.
    static QStringList standInFolders(const QString& applicationDir);
    // The first of those holding the library; empty when none does.
    static QString findStandIn(const QString& applicationDir);

    OfflineBootLoader(OfflinePeer* peer, const QString& standInFolder);

    // Makes the state folder and starts watching the peer's controller.
    bool start();
    QString errorString() const { return error; }

    // The program's environment with the stand-in and the state folder added.
    QProcessEnvironment toolEnvironment() const;

private:
    QTemporaryDir stateDir;
    QString standIn;
    BootLoaderSwitch loader;
    QString error;
};

#endif
