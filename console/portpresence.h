#ifndef PORTPRESENCE_H
#define PORTPRESENCE_H

// Whether the configured serial port is still there. "/dev/ttyACM0",
// "ttyACM0" and a /dev/serial/by-id link to it all name the same port;
// pseudo-terminals are never enumerated, so a port whose device node still
// exists counts as present.

#include <QString>
#include <QStringList>

// The configured name reduced to the form the enumeration uses ("ttyACM0").
QString canonicalPortName(const QString& name);

bool serialPortPresent(const QString& configured, const QStringList& enumerated);

#endif
