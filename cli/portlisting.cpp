/*
 * Builds the port listing from plain facts. systemPortFacts gathers what QSerialPortInfo reports,
 * readByIdLinks maps each by-id symlink to the device it resolves to, and listPorts joins the two,
 * flags controllers and the configured port, then sorts by device path.
 */
#include "cli/portlisting.h"

#include "console/portpresence.h"
#include "link/libusbinterface.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>

bool isControllerIdentity(quint16 vendor, quint16 product)
{
    return vendor == libusbinterface::VendorId && product == libusbinterface::ProductId;
}

QMap<QString, QString> readByIdLinks(const QString& folder)
{
    QMap<QString, QString> links;
    const QDir dir(folder);
    // QDir::System is in the filter so that links to device nodes are listed; a link whose
    // canonical path comes back empty is dropped.
    for (const QFileInfo& link : dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!link.isSymLink())
            continue;
        const QString target = link.canonicalFilePath();
        if (!target.isEmpty())
            links.insert(link.absoluteFilePath(), target);
    }
    return links;
}

QList<PortEntry> listPorts(const QList<PortFacts>& ports, const QMap<QString, QString>& byIdLinks,
                           const QString& configured)
{
    QString configuredDevice = configured;
    // A stored by-id link is first replaced by its device, so the setting matches by any name once
    // both sides pass through canonicalPortName; an empty setting flags no port.
    if (byIdLinks.contains(configured))
        configuredDevice = byIdLinks.value(configured);
    const QString configuredName = configured.isEmpty() ? QString() : canonicalPortName(configuredDevice);

    QList<PortEntry> entries;
    for (const PortFacts& facts : ports) {
        PortEntry e;
        e.facts = facts;
        // The first link in key order that resolves to this device becomes its by-id name; a
        // device with none keeps an empty byId.
        for (auto it = byIdLinks.cbegin(); it != byIdLinks.cend(); ++it) {
            if (it.value() == facts.device) {
                e.byId = it.key();
                break;
            }
        }
        // Both USB identifiers must be present and equal the controller's vendor and product.
        e.controller = facts.hasIdentity && isControllerIdentity(facts.vendor, facts.product);
        e.configured = !configuredName.isEmpty() && canonicalPortName(facts.device) == configuredName;
        entries.append(e);
    }
    std::sort(entries.begin(), entries.end(),
              [](const PortEntry& a, const PortEntry& b) { return a.facts.device < b.facts.device; });
    return entries;
}

QList<PortFacts> systemPortFacts()
{
    QList<PortFacts> facts;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        PortFacts f;
        f.device = info.systemLocation();
        f.hasIdentity = info.hasVendorIdentifier() && info.hasProductIdentifier();
        f.vendor = info.vendorIdentifier();
        f.product = info.productIdentifier();
        f.manufacturer = info.manufacturer();
        f.description = info.description();
        f.serialNumber = info.serialNumber();
        facts.append(f);
    }
    return facts;
}
