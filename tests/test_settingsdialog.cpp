// The settings dialog as the Options menu opens it: when it is offered, what
// may be edited, what Save and Cancel store, the port list, and a Save that
// cannot reach the disk.
#include "app/mainwindow.h"
#include "link/vcom.h"
#include "dialoganswers.h"
#include "ptypair.h"
#include "settings/settingsdialog.h"
#include "settings/settingsmanager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using dialogtest::DialogResponder;
using dialogtest::fileBytes;
using dialogtest::iniEntriesOnDisk;
using dialogtest::makeWindow;
using dialogtest::sessionLogTexts;

namespace {

// The two session-log lines the tests look for: the first shows that the Options->Settings path
// was taken, and the second shows that a Save went through.
const QString kSelected = QStringLiteral("MAIN: Options->Settings selected");
const QString kChanged = QStringLiteral("Settings changed");

// Returns null when no button box named buttonBox exists or it lacks the requested button, so
// look() can report a missing Save as not visible instead of dereferencing it.
QPushButton* dialogButton(QWidget* dialog, QDialogButtonBox::StandardButton which)
{
    auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    return box ? box->button(which) : nullptr;
}

// Every check of the port list goes through this lookup by object name, so renaming the combo box
// in the dialog breaks all of them at once.
QComboBox* portList(QWidget* dialog)
{
    return dialog->findChild<QComboBox*>(QStringLiteral("comboBoxPortlist"));
}

// Collects item texts in index order, so a comparison against a QStringList also checks the order
// the dialog sorted them into; an empty box yields an empty list.
QStringList itemsOf(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// What the operator sees of the dialog.
struct DialogView {
    // Stays false when the widget handed to the responder is some other dialog, and then every
    // other field keeps its default.
    bool isSettingsDialog = false;
    QString title;
    bool groupEnabled = false;
    bool connectionEnabled = false;
    bool saveVisible = false;
    // True only when every one of the ten baud, data bit, stop bit, parity and flow control labels
    // and combo boxes is disabled.
    bool lineParametersDisabled = false;
    bool generalGroupHidden = false;
    QStringList ports;
    // Null when the port list has no current entry, which the tests compare against QString() to
    // tell "nothing selected" apart from a selected item.
    QString currentPort;
};

// Snapshots the visible state while the dialog is still open inside the responder callback,
// because the dialog is gone once procChangeSettings returns.
DialogView look(QWidget* dialog)
{
    DialogView v;
    v.isSettingsDialog = qobject_cast<SettingsDialog*>(dialog) != nullptr;
    if (!v.isSettingsDialog)
        return v;
    v.title = dialog->windowTitle();
    v.groupEnabled = dialog->findChild<QGroupBox*>(QStringLiteral("groupBoxSerialCom"))->isEnabled();
    // Connection counts as enabled only if both its label and the port combo box are enabled, so a
    // half-disabled row reads as not editable.
    v.connectionEnabled = dialog->findChild<QLabel*>(QStringLiteral("labelConnection"))->isEnabled() &&
                          portList(dialog)->isEnabled();
    const QPushButton* save = dialogButton(dialog, QDialogButtonBox::Save);
    v.saveVisible = save && save->isVisible();
    // Starts true and is cleared by the first enabled widget found in the loop below.
    v.lineParametersDisabled = true;
    for (const char* name : {"labelBaudrate", "comboBoxBaudrate", "labelDatabits", "comboBoxDatabits", "labelStopbits",
                             "comboBoxStopbits", "labelParity", "comboBoxParity", "labelFlowcontrol",
                             "comboBoxFlowControl"}) {
        if (dialog->findChild<QWidget*>(QLatin1String(name))->isEnabled())
            v.lineParametersDisabled = false;
    }
    v.generalGroupHidden = !dialog->findChild<QGroupBox*>(QStringLiteral("groupBoxGeneral"))->isVisible();
    v.ports = itemsOf(portList(dialog));
    // currentIndex() below zero means no selection; currentText() would also give an empty string
    // there, but a null QString keeps the case distinct.
    v.currentPort = portList(dialog)->currentIndex() < 0 ? QString() : portList(dialog)->currentText();
    return v;
}

// findText returns -1 for a name not in the list, and setting index -1 clears the selection, so
// choosing an absent port leaves the box with no current entry.
void choosePort(QWidget* dialog, const QString& name)
{
    QComboBox* box = portList(dialog);
    box->setCurrentIndex(box->findText(name));
}

} // namespace

// Each slot opens the dialog through MainWindow::procChangeSettings or builds it directly, then
// answers it from a DialogResponder callback while it is modal.
class TestSettingsDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Q_INIT_RESOURCE(resources); }
    void init();
    void notOfferedForOtherChannelKinds_data();
    void notOfferedForOtherChannelKinds();
    void editableOnlyWithPortClosedOrOffline_data();
    void editableOnlyWithPortClosedOrOffline();
    void saveStoresExactlyTheChosenPort();
    void cancelStoresNothing();
    void storedPortNotListedSavesEmptyName();
    void listRefillsOnEnumerationChanged();
    void remainConnectedKeptWhenChanged_data();
    void remainConnectedKeptWhenChanged();
    void lineParametersShownFromSettings_data();
    void lineParametersShownFromSettings();
    void saveThatCannotReachDiskIsReported();
};

// Runs before every test function and data row: it deletes the log file and clears the settings
// path both as a directory and as a file, since the disk-failure test leaves a directory where the
// file belongs.
void TestSettingsDialog::init()
{
    QFile::remove(QStringLiteral("logg.txt"));
    const QString path = SettingsManager::SettingsFilePath();
    QDir(path).removeRecursively();
    QFile::remove(path);
}

void TestSettingsDialog::notOfferedForOtherChannelKinds_data()
{
    QTest::addColumn<QString>("portType");
    // Only the exact type string leads to the dialog; "vcom" checks that the match is
    // case-sensitive.
    QTest::newRow("USB channel") << "LibUsb";
    QTest::newRow("letter case differs") << "vcom";
}

void TestSettingsDialog::notOfferedForOtherChannelKinds()
{
    QFETCH(QString, portType);
    auto w = makeWindow();
    w->settings()->SetValue("General", "PortType", portType);
    DialogResponder answer([](QWidget* m) { DialogResponder::clickLater(dialogButton(m, QDialogButtonBox::Cancel)); });
    QSignalSpy changed(w.get(), &MainWindow::sig_SettingsChanged);

    // The callback would press Cancel, so if a dialog did open the test still returns and the seen
    // count exposes it; processEvents flushes any click still queued.
    w->procChangeSettings(false);
    QCoreApplication::processEvents();

    // No dialog may appear, none may be left as a child of the window, nothing is logged, and no
    // change signal fires.
    QCOMPARE(answer.seen(), 0);
    QVERIFY(w->findChildren<SettingsDialog*>().isEmpty());
    QVERIFY(!sessionLogTexts().contains(kSelected));
    QCOMPARE(changed.count(), 0);
}

void TestSettingsDialog::editableOnlyWithPortClosedOrOffline_data()
{
    QTest::addColumn<bool>("offline");
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<bool>("editable");
    // A closed port or offline mode allows editing; an open port makes the dialog read-only.
    QTest::newRow("port closed") << false << false << true;
    QTest::newRow("port open") << false << true << false;
    QTest::newRow("offline") << true << false << true;
}

void TestSettingsDialog::editableOnlyWithPortClosedOrOffline()
{
    QFETCH(bool, offline);
    QFETCH(bool, portOpen);
    QFETCH(bool, editable);

    auto w = makeWindow();
    w->settings()->SetValue("VCom", "Connection", "ttyQV0");
    w->serialChannel()->Enumerate({"ttyQV0", "ttyQV1"});
    // The pair is created for every row, but only the open-port row needs it to work and opens its
    // slave end.
    PtyPair pty;
    if (portOpen) {
        QVERIFY(pty.IsOk());
        QVERIFY(w->serialChannel()->OpenPort(pty.SlavePath()));
    }
    if (offline)
        w->settings()->SetValue("StartWindow", "Offline", "1");
    QSignalSpy changed(w.get(), &MainWindow::sig_SettingsChanged);

    DialogView view;
    DialogResponder answer([&](QWidget* m) {
        view = look(m);
        if (!editable) {
            // Without Save on screen, an accept from elsewhere must store nothing either.
            choosePort(m, "ttyQV1");
            // Emits the button box's accepted signal through the queue, so an accept arrives while
            // the read-only dialog is still open even though no Save button exists to press.
            QMetaObject::invokeMethod(m->findChild<QDialogButtonBox*>("buttonBox"), "accepted", Qt::QueuedConnection);
        }
        // Cancel is pressed in every row, so in editable rows nothing is saved and the assertions
        // below hold for all three.
        DialogResponder::clickLater(dialogButton(m, QDialogButtonBox::Cancel));
    });
    w->procChangeSettings(false);

    QCOMPARE(answer.seen(), 1);
    QVERIFY(view.isSettingsDialog);
    QCOMPARE(view.title, QString("Settings Dialog"));
    QCOMPARE(view.groupEnabled, editable);
    QCOMPARE(view.connectionEnabled, editable);
    QCOMPARE(view.saveVisible, editable);
    // Line parameters stay disabled even when the dialog is editable, and the General group is
    // never shown here.
    QVERIFY(view.lineParametersDisabled);
    QVERIFY(view.generalGroupHidden);
    QCOMPARE(view.ports, QStringList({"ttyQV0", "ttyQV1"}));
    QCOMPARE(view.currentPort, QString("ttyQV0"));

    // The stored port stays ttyQV0 in every row, including the read-only row that picked ttyQV1
    // and then accepted.
    QCOMPARE(w->settings()->GetValue("VCom", "Connection", ""), QString("ttyQV0"));
    QVERIFY(sessionLogTexts().contains(kSelected));
    QVERIFY(!sessionLogTexts().contains(kChanged));
    QCOMPARE(changed.count(), 0);
    // Used dialogs do not pile up under the window.
    QVERIFY(w->findChildren<SettingsDialog*>().isEmpty());
}

void TestSettingsDialog::saveStoresExactlyTheChosenPort()
{
    auto w = makeWindow();
    w->settings()->SetValue("VCom", "Connection", "ttyQV0");
    // Enumerated out of order on purpose; the dialog shows the names sorted, as checked below.
    w->serialChannel()->Enumerate({"ttyQV2", "ttyQV0", "ttyQV1"});
    const QString path = SettingsManager::SettingsFilePath();
    QSignalSpy changed(w.get(), &MainWindow::sig_SettingsChanged);

    QMap<QString, QString> before;
    DialogView view;
    {
        // The block scope ends this responder before the second one is made for the reopened
        // dialog.
        DialogResponder answer([&](QWidget* m) {
            view = look(m);
            // Read inside the callback, so the snapshot already holds whatever the dialog itself
            // stored while opening, and only Save's writes differ afterwards.
            before = iniEntriesOnDisk(path);  // after the dialog's own reads
            choosePort(m, "ttyQV2");
            DialogResponder::clickLater(dialogButton(m, QDialogButtonBox::Save));
        });
        w->procChangeSettings(false);
        QCOMPARE(answer.seen(), 1);
    }
    QCOMPARE(view.ports, QStringList({"ttyQV0", "ttyQV1", "ttyQV2"}));
    QCOMPARE(view.currentPort, QString("ttyQV0"));

    // On disk, and nothing else changed.
    QMap<QString, QString> after = iniEntriesOnDisk(path);
    QCOMPARE(after.value("VCom/Connection"), QString("ttyQV2"));
    QCOMPARE(before.value("VCom/Connection"), QString("ttyQV0"));
    // With the connection key removed from both maps, any other key added, dropped or changed by
    // Save fails the comparison.
    before.remove("VCom/Connection");
    after.remove("VCom/Connection");
    QCOMPARE(after, before);

    const QStringList log = sessionLogTexts();
    QVERIFY(log.indexOf(kSelected) >= 0);
    // The change line must come after the selection line, not just appear somewhere in the log.
    QVERIFY(log.indexOf(kChanged) > log.indexOf(kSelected));
    QCOMPARE(changed.count(), 1);
    QVERIFY(w->findChildren<SettingsDialog*>().isEmpty());

    // A second opening gets a fresh dialog showing the stored choice.
    DialogResponder again([&](QWidget* m) {
        view = look(m);
        DialogResponder::clickLater(dialogButton(m, QDialogButtonBox::Cancel));
    });
    // Reopening must build a new dialog that reads the stored ttyQV2 rather than reusing the old
    // widget with its old selection.
    w->procChangeSettings(false);
    QCOMPARE(again.seen(), 1);
    QCOMPARE(view.currentPort, QString("ttyQV2"));
    QVERIFY(w->findChildren<SettingsDialog*>().isEmpty());
}

void TestSettingsDialog::cancelStoresNothing()
{
    auto w = makeWindow();
    w->settings()->SetValue("VCom", "Connection", "ttyQV0");
    w->serialChannel()->Enumerate({"ttyQV0", "ttyQV1"});
    const QString path = SettingsManager::SettingsFilePath();
    QSignalSpy changed(w.get(), &MainWindow::sig_SettingsChanged);

    QByteArray before;
    // Cancel follows both a port change and a checkbox toggle, so the file must stay byte-for-byte
    // identical despite edits in the dialog.
    DialogResponder answer([&](QWidget* m) {
        before = fileBytes(path);
        choosePort(m, "ttyQV1");
        m->findChild<QCheckBox*>("checkBoxRemainConnected")->click();
        DialogResponder::clickLater(dialogButton(m, QDialogButtonBox::Cancel));
    });
    w->procChangeSettings(false);

    QCOMPARE(answer.seen(), 1);
    // Requires the settings file to exist and be non-empty before Cancel, otherwise comparing it
    // with itself afterwards would prove nothing.
    QVERIFY(!before.isEmpty());
    QCOMPARE(fileBytes(path), before);
    QCOMPARE(w->settings()->GetValue("VCom", "Connection", ""), QString("ttyQV0"));
    QVERIFY(!sessionLogTexts().contains(kChanged));
    QCOMPARE(changed.count(), 0);
}

void TestSettingsDialog::storedPortNotListedSavesEmptyName()
{
    auto w = makeWindow();
    // The stored name is not in the enumerated list, so the dialog opens with no current port.
    w->settings()->SetValue("VCom", "Connection", "ttyGONE");
    w->serialChannel()->Enumerate({"ttyQV0", "ttyQV1"});

    DialogView view;
    DialogResponder answer([&](QWidget* m) {
        view = look(m);
        DialogResponder::clickLater(dialogButton(m, QDialogButtonBox::Save));
    });
    w->procChangeSettings(false);

    QCOMPARE(answer.seen(), 1);
    QCOMPARE(view.ports, QStringList({"ttyQV0", "ttyQV1"}));
    // No entry is preselected, and Save then writes the key with an empty value rather than
    // omitting it or keeping ttyGONE.
    QCOMPARE(view.currentPort, QString());
    const QMap<QString, QString> onDisk = iniEntriesOnDisk(SettingsManager::SettingsFilePath());
    QVERIFY(onDisk.contains("VCom/Connection"));
    QCOMPARE(onDisk.value("VCom/Connection"), QString());
    QVERIFY(sessionLogTexts().contains(kChanged));
}

void TestSettingsDialog::listRefillsOnEnumerationChanged()
{
    auto w = makeWindow();
    w->settings()->SetValue("VCom", "Connection", "ttyQV1");
    w->serialChannel()->Enumerate({"ttyQV0", "ttyQV1"});

    DialogView refilled;
    DialogView emptied;
    DialogResponder answer([&](QWidget* m) {
        choosePort(m, "ttyQV0");  // not saved: the stored port wins after a refill
        // Re-enumerating while the dialog is open refills its list in place.
        w->serialChannel()->Enumerate({"ttyQV5", "ttyQV1"});
        refilled = look(m);
        w->serialChannel()->Enumerate({});
        emptied = look(m);
        DialogResponder::clickLater(dialogButton(m, QDialogButtonBox::Cancel));
    });
    w->procChangeSettings(false);

    QCOMPARE(answer.seen(), 1);
    // The new list is sorted and the stored ttyQV1 is selected again, discarding the unsaved pick
    // of ttyQV0; an empty enumeration leaves an empty list with no selection.
    QCOMPARE(refilled.ports, QStringList({"ttyQV1", "ttyQV5"}));
    QCOMPARE(refilled.currentPort, QString("ttyQV1"));
    QCOMPARE(emptied.ports, QStringList());
    QCOMPARE(emptied.currentPort, QString());
    // The closed dialog is gone and no longer listens.
    w->serialChannel()->Enumerate({"ttyQV7"});
    QVERIFY(w->findChildren<SettingsDialog*>().isEmpty());
}

void TestSettingsDialog::remainConnectedKeptWhenChanged_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("toggle");
    QTest::addColumn<QString>("expected");
    // Only "1" shows as ticked; the "yes" row shows unticked and, left alone, is saved back
    // unchanged, so Save rewrites the key only when the box was toggled.
    QTest::newRow("ticked, left alone") << "1" << false << "1";
    QTest::newRow("ticked, cleared") << "1" << true << "0";
    QTest::newRow("clear, ticked") << "0" << true << "1";
    QTest::newRow("other text, left alone") << "yes" << false << "yes";
}

void TestSettingsDialog::remainConnectedKeptWhenChanged()
{
    QFETCH(QString, stored);
    QFETCH(bool, toggle);
    QFETCH(QString, expected);

    auto w = makeWindow();
    w->settings()->SetValue("General", "RemainConnected", stored);
    w->serialChannel()->Enumerate({"ttyQV0"});

    bool shownTicked = false;
    DialogResponder answer([&](QWidget* m) {
        auto* box = m->findChild<QCheckBox*>("checkBoxRemainConnected");
        shownTicked = box->isChecked();
        if (toggle)
            box->click();
        DialogResponder::clickLater(dialogButton(m, QDialogButtonBox::Save));
    });
    w->procChangeSettings(false);

    QCOMPARE(answer.seen(), 1);
    QCOMPARE(shownTicked, stored == "1");
    // The default "1" passed here must not decide the outcome, because each row stores a value
    // first.
    QCOMPARE(w->settings()->GetValue("General", "RemainConnected", "1"), expected);
}

void TestSettingsDialog::lineParametersShownFromSettings_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("comboBox");
    QTest::addColumn<QString>("shown");  // null: no current entry
    QTest::newRow("baud rate") << "Baudrate" << "9600 baud" << "comboBoxBaudrate" << "9600 baud";
    QTest::newRow("data bits") << "Databits" << "7 bit" << "comboBoxDatabits" << "7 bit";
    QTest::newRow("stop bits") << "Stopbits" << "1.5" << "comboBoxStopbits" << "1.5";
    QTest::newRow("parity") << "Parity" << "Even" << "comboBoxParity" << "Even";
    QTest::newRow("flow control") << "FlowControl" << "Xon/Xoff" << "comboBoxFlowControl" << "Xon/Xoff";
    // The stored text must match an item exactly: "even" and a rate without its unit select
    // nothing, giving index -1.
    QTest::newRow("letter case differs") << "Parity" << "even" << "comboBoxParity" << QString();
    QTest::newRow("unknown rate") << "Baudrate" << "9600" << "comboBoxBaudrate" << QString();
}

void TestSettingsDialog::lineParametersShownFromSettings()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QString, comboBox);
    QFETCH(QString, shown);

    // Uses a standalone SettingsManager and a dialog with no parent window, so no main window,
    // port or session log is involved.
    SettingsManager store;
    store.SetValue("VCom", key, stored);
    SettingsDialog dialog(nullptr, &store, "Settings Dialog");
    // Even with editing allowed, the line-parameter combo box must stay disabled, as checked
    // below.
    dialog.setEditable(true);

    const auto* box = dialog.findChild<QComboBox*>(comboBox);
    QVERIFY(box);
    // Each item offered in the box must come from one of the manager's five parameter lists.
    const QStringList all = store.BaudrateList() + store.DatabitsList() + store.StopbitsList() +
                            store.ParityList() + store.FlowControlList();
    for (const QString& item : itemsOf(box))
        QVERIFY(all.contains(item));
    QVERIFY(!box->isEnabled());
    if (shown.isNull())
        QCOMPARE(box->currentIndex(), -1);
    else
        QCOMPARE(box->currentText(), shown);
    // Showing a value that matches nothing must not rewrite the stored text.
    QCOMPARE(store.GetValue("VCom", key, ""), stored);  // shown, never rewritten
}

void TestSettingsDialog::saveThatCannotReachDiskIsReported()
{
    auto w = makeWindow();
    w->settings()->SetValue("VCom", "Connection", "ttyQV0");
    w->serialChannel()->Enumerate({"ttyQV0", "ttyQV1"});
    // Where the settings file was, a directory now stands: nothing can be written.
    const QString path = SettingsManager::SettingsFilePath();
    // QFile::remove must succeed, so the settings file has to exist by this point; the directory
    // made in its place then makes writing impossible.
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkdir(path));

    QString warning;
    DialogResponder answer([&](QWidget* m) {
        // The responder receives the settings dialog first and then the warning box Save raises,
        // which is why two dialogs are counted.
        if (auto* box = qobject_cast<QMessageBox*>(m)) {
            warning = box->text();
            DialogResponder::clickLater(box->button(QMessageBox::Ok));
            return;
        }
        choosePort(m, "ttyQV1");
        DialogResponder::clickLater(dialogButton(m, QDialogButtonBox::Save));
    });
    w->procChangeSettings(false);

    QCOMPARE(answer.seen(), 2);
    QVERIFY2(warning.contains("could not be written"), qPrintable(warning));
    const QStringList log = sessionLogTexts();
    QVERIFY(log.contains("Settings could not be saved to disk"));
    // Even though writing fails, the change line is still logged next to the failure line.
    QVERIFY(log.contains(kChanged));
    // The choice still holds for this run.
    QCOMPARE(w->settings()->GetValue("VCom", "Connection", ""), QString("ttyQV1"));
}

// QTEST_MAIN supplies main(), creates the application object the widgets need, and runs every
// private slot in order.
QTEST_MAIN(TestSettingsDialog)
#include "test_settingsdialog.moc"
