/*
 * Decides whether a configured serial port still exists. Names are reduced to the bare form the
 * enumeration uses and then compared; when no listed name matches, a device node on disk still
 * counts as present.
 */
#include "console/portpresence.h"

#include <QFileInfo>

QString canonicalPortName(const QString& name)
{
    if (!name.startsWith(QLatin1Char('/')))
        return name;
    const QString resolved = QFileInfo(name).canonicalFilePath();
    const QString path = resolved.isEmpty() ? name : resolved;
    // Only a node directly under /dev is stripped: "/dev/ttyACM0" gives "ttyACM0", while
    // "/dev/pts/3" stays whole.
    if (path.startsWith(QLatin1String("/dev/")) && path.indexOf(QLatin1Char('/'), 5) < 0)
        return path.mid(5);
    return path;
}

bool serialPortPresent(const QString& configured, const QStringList& enumerated)
{
    if (configured.isEmpty())
        return false;
    const QString wanted = canonicalPortName(configured);
    for (const QString& name : enumerated) {
        if (name == configured || canonicalPortName(name) == wanted)
            return true;
    }
    if (configured.startsWith(QLatin1Char('/')))
        return QFileInfo::exists(configured);
    return QFileInfo::exists(QStringLiteral("/dev/") + configured);
}
