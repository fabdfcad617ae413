// Supervisor access through the window's tabs: which word opens which page,
// what a refused entry shows, and the lock while a motor change is pending.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"
#include "windowfixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QMessageBox>
#include <QtTest>

namespace {

// Checks which service word opens which tab of MainWindow by clicking the tab buttons while a
// ModalAnswerer handles each modal in the order its answers were queued. noteAndClose fills a
// SeenModal with the modal's title, and for a message box its text, icon and button count, then
// dismisses it; a SeenModal that still has icon -1 and an empty title saw nothing.
// NoDialogExpected queues two such answers, so a password dialog and the error box after it are
// caught and closed instead of blocking the step, and noneShown reports whether anything appeared.
// Each ModalAnswerer lives in its own block, and allAnswered confirms its queued answers were
// used.
struct SeenModal {
    QString title;
    QString text;
    int icon = -1;
    int buttonCount = 0;
};

// Notes the modal it is given and closes it (Ok for a message box).
ModalAnswerer::Action noteAndClose(SeenModal* seen)
{
    // The lambda keeps only the pointer, so the SeenModal must outlive the answerer that runs it.
    return [seen](QWidget* modal) {
        seen->title = modal->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen->text = box->text();
            seen->icon = box->icon();
            seen->buttonCount = box->buttons().size();
            // A message box ends through its Ok button when it has one; any other modal, or a box
            // without Ok, is closed instead, which a QDialog takes as rejection.
            if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
                ok->click();
                return;
            }
        }
        modal->close();
    };
}

// Guards a step that must show no dialog: anything shown is noted and closed.
struct NoDialogExpected {
    ModalAnswerer answers;
    SeenModal first, second;
    NoDialogExpected()
    {
        answers.then(noteAndClose(&first));
        answers.then(noteAndClose(&second));
    }
    bool noneShown() const { return first.title.isEmpty() && second.title.isEmpty(); }
};

QString protectedWord()
{
    return servicePassword(QStringLiteral("Protected parameters"));
}

QString softwareWord()
{
    return servicePassword(QStringLiteral("Download Software"));
}

} // namespace

class TestAccessPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Registers the compiled resources named resources before any window is built.
        Q_INIT_RESOURCE(resources);
        // Both words must exist, or the refused-entry rows would compare against an empty word.
        QVERIFY(!protectedWord().isEmpty());
        QVERIFY(!softwareWord().isEmpty());
    }
    void protectedWordOpensBothProtectedPages();
    void refusedEntry_data();
    void refusedEntry();
    void motorChangeLocksTabs();
};

void TestAccessPage::protectedWordOpensBothProtectedPages()
{
    MainWindow w;
    w.show();
    Ui::MainWindow* ui = w.form();

    {
        ModalAnswerer answers;
        answers.then(typePasswordAndAccept(protectedWord()));
        ui->pushButtonPC->click();
        QVERIFY(answers.allAnswered());
    }
    // Index 2 is the page behind pushButtonPC; the same word also unlocks tab 1, which is checked
    // next.
    QCOMPARE(ui->tabWidget->currentIndex(), 2);
    QVERIFY(ui->groupBoxPC->isVisible());
    QVERIFY(w.ProtectedUnlocked());

    // Tab 1 opens without asking, and again after leaving it.
    for (int visit = 0; visit < 2; ++visit) {
        // A fresh guard on each visit, so a dialog on the second visit is caught too.
        NoDialogExpected guard;
        ui->pushButtonPP->click();
        QVERIFY2(guard.noneShown(), qPrintable(guard.first.title));
        QCOMPARE(ui->tabWidget->currentIndex(), 1);
        QVERIFY(ui->protectedWidget->isVisible());
        // pushButtonUP returns to index 0, so the second visit re-enters tab 1 and shows that the
        // unlock outlasts leaving the tab.
        ui->pushButtonUP->click();
        QCOMPARE(ui->tabWidget->currentIndex(), 0);
        QVERIFY(ui->startWidget->isVisible());
    }

    // The firmware page still wants its own word.
    SeenModal dialog, box;
    {
        // The password dialog is closed with no entry, which counts as a refusal: its title is
        // noted first, then the error box's text.
        ModalAnswerer answers;
        answers.then(noteAndClose(&dialog));
        answers.then(noteAndClose(&box));
        ui->pushButtonDS->click();
        QVERIFY(answers.allAnswered());
    }
    QCOMPARE(dialog.title, QString("Enter password"));
    QCOMPARE(box.text, QString("Invalid password!"));
    // Even when refused, the firmware tab becomes current, but its group box stays hidden.
    QCOMPARE(ui->tabWidget->currentIndex(), 3);
    QVERIFY(ui->groupBoxDS->isHidden());
    QVERIFY(!w.SoftwareUnlocked());
}

void TestAccessPage::refusedEntry_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("closeWindow");  // the dialog's close button instead of Ok

    // Covers both ways of giving no word, a wrong word, the right word in capitals (refused, so
    // case matters) and the firmware word, which does not open this page.
    QTest::newRow("empty, dialog closed") << QString() << true;
    QTest::newRow("empty, Ok") << QString() << false;
    QTest::newRow("wrong word") << QString("lensmotor") << false;
    QTest::newRow("right word in capitals") << protectedWord().toUpper() << false;
    QTest::newRow("firmware word") << softwareWord() << false;
}

void TestAccessPage::refusedEntry()
{
    QFETCH(QString, entry);
    QFETCH(bool, closeWindow);

    MainWindow w;
    w.show();
    Ui::MainWindow* ui = w.form();
    SeenModal box;
    {
        ModalAnswerer answers;
        answers.then([entry, closeWindow](QWidget* modal) {
            // The dialog's line edit must hide what is typed; text is entered only if the dialog
            // has such an edit.
            if (auto* edit = modal->findChild<QLineEdit*>()) {
                QCOMPARE(edit->echoMode(), QLineEdit::Password);
                edit->setText(entry);
            }
            if (closeWindow)
                modal->close();
            else if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->accept();
        });
        answers.then(noteAndClose(&box));
        ui->pushButtonPP->click();
        QVERIFY(answers.allAnswered());
    }
    // A refusal shows one warning box with a single button and leaves tab 1 current with its page
    // hidden.
    QCOMPARE(box.title, QString("Password error"));
    QCOMPARE(box.text, QString("Invalid password!"));
    QCOMPARE(box.icon, int(QMessageBox::Warning));
    QCOMPARE(box.buttonCount, 1);
    QCOMPARE(ui->tabWidget->currentIndex(), 1);
    QVERIFY(ui->protectedWidget->isHidden());
    QVERIFY(!w.ProtectedUnlocked());

    // Choosing the page again asks again.
    ui->pushButtonUP->click();
    {
        // Leaving for tab 0 and choosing tab 1 again asks anew, because the refusal is not
        // remembered; the right word then opens the page.
        ModalAnswerer answers;
        answers.then(typePasswordAndAccept(protectedWord()));
        ui->pushButtonPP->click();
        QVERIFY(answers.allAnswered());
    }
    QVERIFY(ui->protectedWidget->isVisible());
    QVERIFY(w.ProtectedUnlocked());
}

void TestAccessPage::motorChangeLocksTabs()
{
    SimulatedUnit unit;
    // openWindowOn gives the window for this unit, or null, which the next line rejects.
    auto w = openWindowOn(unit);
    QVERIFY(w);
    w->show();
    Ui::MainWindow* ui = w->form();

    // A manufacturer chosen: the motor change is pending.
    QComboBox* manufacturers = ui->comboBox_UserTab_MotorManufacturer;
    QCOMPARE(manufacturers->currentText(), QString("Faulhaber 2342"));
    // Key_Up selects the entry above: in the digital list "Faulhaber 2342" is row 2 and "Faulhaber
    // 1741" is row 1. This change makes the motor change pending and locks the tabs.
    QTest::keyClick(manufacturers, Qt::Key_Up);
    QCOMPARE(manufacturers->currentText(), QString("Faulhaber 1741"));
    QVERIFY(w->TabsLocked());

    // Every other tab returns to the user page, without a password dialog.
    for (QPushButton* button : {ui->pushButtonDS, ui->pushButtonPP, ui->pushButtonPC}) {
        NoDialogExpected guard;
        // Each button, including the firmware and protected ones, lands on tab 0 and shows no
        // dialog.
        button->click();
        QVERIFY2(guard.noneShown(), qPrintable(guard.first.title));
        QCOMPARE(ui->tabWidget->currentIndex(), 0);
        QVERIFY(ui->startWidget->isVisible());
    }
    // No word was asked for, so nothing was unlocked.
    QVERIFY(!w->ProtectedUnlocked());

    // Cancelled: the tabs ask for their word again.
    ui->pushButton_UserTab_Cancel->click();
    // Cancelling drops the pending change, and the tab lock goes with it.
    QVERIFY(!w->TabsLocked());
    {
        ModalAnswerer answers;
        answers.then(typePasswordAndAccept(protectedWord()));
        ui->pushButtonPP->click();
        QVERIFY(answers.allAnswered());
    }
    QCOMPARE(ui->tabWidget->currentIndex(), 1);
    QVERIFY(ui->protectedWidget->isVisible());
}

// QTEST_MAIN builds a QApplication, which the widgets need.
QTEST_MAIN(TestAccessPage)
#include "test_access_page.moc"
