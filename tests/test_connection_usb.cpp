// Connection control on the USB channel, against the libusb stand-in that
// answers with the simulated controller.
#include "app/mainwindow.h"
#include "link/libusbinterface.h"
#include "protocol/vcommanagerthread.h"
#include "settings/settingsmanager.h"
#include "ui_mainwindow.h"
#include "windowfixture.h"

#include "fakeusb.h"

#include <QFile>
#include <QPointer>
#include <QtTest>

namespace {

int counterShown(MainWindow& w)
{
    bool ok = false;
    const int n = w.form()->label_Counter->text().toInt(&ok);
    return ok ? n : -1;
}

} // namespace

class TestConnectionUsb : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void unplugReplacesChannelAndReconnects();
};

void TestConnectionUsb::initTestCase()
{
    Q_INIT_RESOURCE(resources);
    QFile::remove("logg.txt");
    setSetting("VCom", "Connection", QString());
    setSetting("StartWindow", "Offline", "0");
}

// A hard read failure (the unit unplugged) ends the manager's cycle: the link
// goes down, the channel is replaced only after the manager has stopped, and
// a new connection runs on the new channel.
void TestConnectionUsb::unplugReplacesChannelAndReconnects()
{
    fakeusb::reset();
    fakeusb::attachDevice();
    {
        MainWindow w;
        Ui::MainWindow* ui = w.form();
        // The kind is reset to "VCom" at every start; chosen before the first attempt.
        w.settings()->SetValue("General", "PortType", "LibUsb");
        QTRY_VERIFY_WITH_TIMEOUT(w.IsConnected() && w.LinkState() == 2, 20000);
        QCOMPARE(w.manager()->Mode(), int(VComManagerThread::UsbMode));
        QCOMPARE(w.manager()->BoundChannel(), static_cast<void*>(w.usbChannel()));
        QCOMPARE(ui->graphicsViewConnection->styleSheet(), QString("background-color: rgb(0, 255, 0);"));
        QTRY_COMPARE_WITH_TIMEOUT(ui->label_Version->text(), QString("001:02 00345B"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(counterShown(w) >= 3, 20000);

        QPointer<VComManagerThread> oldManager = w.manager();
        QPointer<libusbinterface> oldChannel = w.usbChannel();
        fakeusb::detachDevice();
        QTRY_VERIFY_WITH_TIMEOUT(!w.IsConnected(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(sessionLogTexts().contains("Device disconnected (timeout)"), 20000);
        QCOMPARE(w.LinkState(), 1);
        QCOMPARE(ui->graphicsViewConnection->styleSheet(), QString("background-color: rgb(255, 0, 0);"));
        QVERIFY(!ui->pushButtonConnect->isHidden());
        QCOMPARE(ui->pushButtonConnect->text(), QString("Connect"));
        QVERIFY(inOrder(sessionLogTexts(), {"Device disconnected (timeout)", "Trying to restart LibUsbPort",
                                             "LibUsbPort destroyed", "LibUsbPort initialised"}));
        QVERIFY(oldChannel.isNull());  // deleted; its successor may reuse the address
        QVERIFY(oldManager.isNull() || !oldManager->isRunning());
        QCOMPARE(w.manager()->BoundChannel(), static_cast<void*>(w.usbChannel()));
        QVERIFY(!w.usbChannel()->IsOpened());
        QCOMPARE(fakeusb::stats().misuse, 0);

        fakeusb::attachDevice();
        const int shown = counterShown(w);
        ui->pushButtonConnect->click();
        QTRY_VERIFY_WITH_TIMEOUT(w.IsConnected() && w.LinkState() == 2, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(counterShown(w) >= shown + 3, 20000);
        QCOMPARE(fakeusb::stats().misuse, 0);
    }
    const QStringList texts = sessionLogTexts();
    QCOMPARE(texts.mid(texts.size() - 3), (QStringList{"VirtualPort destroyed", "LibUsbPort destroyed", "SESSION CLOSED"}));
    QCOMPARE(fakeusb::stats().openHandles, 0);
    QCOMPARE(fakeusb::stats().misuse, 0);
}

QTEST_MAIN(TestConnectionUsb)
#include "test_connection_usb.moc"
