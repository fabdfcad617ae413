#ifndef CLI_PORTLISTING_H
#define CLI_PORTLISTING_H

// The serial ports for `ports`: each with its stable /dev/serial/by-id/ name
// where udev made one, its USB identity, and whether it is a controller.
// The listing is pure over the facts gathered, so it is tested without ports.

#include <QList>
#include <QMap>
#include <QString>

struct PortFacts {
    QString device;  // "/dev/ttyACM0"
    bool hasIdentity = false;
    quint16 vendor = 0;
    quint16 product = 0;
    QString manufacturer;
    QString description;
    QString serialNumber;
};

struct PortEntry {
    PortFacts facts;
    QString byId;       // "/dev/serial/by-id/usb-..."; empty when udev made none
    bool controller = false;
    bool configured = false;  // the port stored in the settings
};

bool isControllerIdentity(quint16 vendor, quint16 product);

// Link path -> the device it resolves to, for every link in `folder`.
QMap<QString, QString> readByIdLinks(const QString& folder = QStringLiteral("/dev/serial/by-id"));

// One entry per port, in device order; `configured` is the stored port by
// any of its names ("ttyACM0", "/dev/ttyACM0" or a by-id link).
QList<PortEntry> listPorts(const QList<PortFacts>& ports, const QMap<QString, QString>& byIdLinks,
                           const QString& configured);

// What this machine has now (QSerialPortInfo, which reads udev).
QList<PortFacts> systemPortFacts();

#endif
