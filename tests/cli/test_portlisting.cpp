// ports: stable names from the by-id folder, the controller by its USB identity.

#include "cli/portlisting.h"

#include <QTemporaryDir>
#include <QtTest>

class TestPortListing : public QObject
{
    Q_OBJECT

private slots:
    // A regular file and two relative by-id links are made, one to that file and one to a missing
    // target. Only the link that resolves is expected, keyed by the link's path and mapped to the
    // target's canonical path.
    void byIdLinksResolve()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile device(dir.filePath("ttyACM7"));
        QVERIFY(device.open(QIODevice::WriteOnly));
        device.close();
        QDir(dir.path()).mkdir("by-id");
        QVERIFY(QFile::link("../ttyACM7", dir.filePath("by-id/usb-Quorvel_LM_0001-if00")));
        QVERIFY(QFile::link("../gone", dir.filePath("by-id/usb-dangling")));
        const QMap<QString, QString> links = readByIdLinks(dir.filePath("by-id"));
        QCOMPARE(links.size(), 1);
        QCOMPARE(links.value(dir.filePath("by-id/usb-Quorvel_LM_0001-if00")), QFileInfo(device).canonicalFilePath());
    }

    // Each row gives the stored setting and the device that should be marked configured, with
    // empty meaning none. A bare name is expected under /dev, a by-id link resolves through the
    // links map, and a port absent from the facts marks nothing.
    void listing_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QString>("configuredDevice");
        QTest::newRow("nothing stored") << "" << "";
        QTest::newRow("full path") << "/dev/ttyACM0" << "/dev/ttyACM0";
        QTest::newRow("bare name") << "ttyUSB0" << "/dev/ttyUSB0";
        QTest::newRow("by-id link") << "/dev/serial/by-id/usb-Quorvel-if00" << "/dev/ttyACM0";
        QTest::newRow("absent port") << "/dev/ttyACM9" << "";
    }

    void listing()
    {
        QFETCH(QString, configured);
        QFETCH(QString, configuredDevice);
        // The controller's vendor/product pair, 0x3f41/0x6a2c, is the one the fake USB device
        // presents by default.
        PortFacts controller{"/dev/ttyACM0", true, 0x3f41, 0x6a2c, "Quorvel", "LM", "0001"};
        PortFacts other{"/dev/ttyUSB0", true, 0x0403, 0x6001, "FTDI", "", ""};
        PortFacts builtIn{"/dev/ttyS0", false, 0, 0, "", "", ""};
        const QMap<QString, QString> links{{"/dev/serial/by-id/usb-Quorvel-if00", "/dev/ttyACM0"}};
        // The input order is other, builtIn, controller, but the controller is expected first,
        // then ttyS0, then the FTDI adapter.
        const QList<PortEntry> list = listPorts({other, builtIn, controller}, links, configured);
        QCOMPARE(list.size(), 3);
        QCOMPARE(list.at(0).facts.device, QString("/dev/ttyACM0"));
        QVERIFY(list.at(0).controller);
        QCOMPARE(list.at(0).byId, QString("/dev/serial/by-id/usb-Quorvel-if00"));
        QVERIFY(!list.at(1).controller);  // ttyS0: no identity
        QVERIFY(!list.at(2).controller);  // another vendor's adapter
        QVERIFY(list.at(2).byId.isEmpty());
        // Exactly the entry whose device equals configuredDevice is configured; with an empty
        // configuredDevice, no entry is.
        for (const PortEntry& e : list)
            QCOMPARE(e.configured, e.facts.device == configuredDevice);
    }
};

QTEST_GUILESS_MAIN(TestPortListing)
#include "test_portlisting.moc"
