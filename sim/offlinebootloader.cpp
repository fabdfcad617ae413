#include "sim/offlinebootloader.h"

#include "sim/offlinepeer.h"

#include <QDir>
#include <QFileInfo>

namespace {

const char kStandInLibrary[] = "libusb-1.0.so.0";

} // namespace

QStringList OfflineBootLoader::standInFolders(const QString& applicationDir)
{
    const QDir dir(applicationDir);
    return {QDir::cleanPath(dir.filePath(QStringLiteral("../dfu-standin/lib"))),
            QDir::cleanPath(dir.filePath(QStringLiteral(QUORVEL_DFU_STANDIN_FROM_BINDIR)))};
}

QString OfflineBootLoader::findStandIn(const QString& applicationDir)
{
    // The order of standInFolders decides the result: the first folder that holds a regular file
    // with the library's name wins.
    for (const QString& folder : standInFolders(applicationDir))
        if (QFileInfo(QDir(folder).filePath(QLatin1String(kStandInLibrary))).isFile())
            return folder;
    return QString();
}

OfflineBootLoader::OfflineBootLoader(OfflinePeer* peer, const QString& standInFolder)
    : stateDir(QDir::tempPath() + QStringLiteral("/quorvel-offline-dfu-XXXXXX")), standIn(standInFolder),
      loader(&peer->Controller(), peer, stateDir.path())
{
}

bool OfflineBootLoader::start()
{
    if (!stateDir.isValid()) {
        error = QStringLiteral("no state folder for the simulated boot loader: %1").arg(stateDir.errorString());
        return false;
    }
    if (!loader.start(BootLoaderFaults())) {
        error = loader.errorString();
        return false;
    }
    return true;
}

QProcessEnvironment OfflineBootLoader::toolEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString libraryPath = env.value(QStringLiteral("LD_LIBRARY_PATH"));
    // An empty existing path gets no trailing colon, which the dynamic loader would read as the
    // current directory.
    env.insert(QStringLiteral("LD_LIBRARY_PATH"),
               libraryPath.isEmpty() ? standIn : standIn + QLatin1Char(':') + libraryPath);
    env.insert(QStringLiteral("QUORVEL_DFU_STATE"), stateDir.path());
    return env;
}
