// The window frame: menus, pages, show and move handlers, session log from
// start to close.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"
#include "windowfixture.h"

#include <QFile>
#include <QMenuBar>
#include <QMessageBox>
#include <QTabWidget>
#include <QtTest>


// Each slot builds its own MainWindow; constructing and destroying one writes session-log entries
// to logg.txt, which sessionLogFromStartToClose reads back.
class TestWindowFrame : public QObject
{
    Q_OBJECT
private slots:
    // Registers the compiled-in resources before any window is built.
    void initTestCase() { Q_INIT_RESOURCE(resources); }
    void menuHoldsOnlyGuiSettings();
    void fourPagesWithoutDebug();
    void navigationButtonsSelectPages();
    void showHandler();
    void moveHandlerHoldsWatchdog();
    void sessionLogFromStartToClose();
};

void TestWindowFrame::menuHoldsOnlyGuiSettings()
{
    MainWindow w;
    const QList<QAction*> menus = w.menuBar()->actions();
    QCOMPARE(menus.size(), 1);
    QCOMPARE(menus.first()->text(), QString("Options"));
    QVERIFY(menus.first()->menu());
    const QList<QAction*> entries = menus.first()->menu()->actions();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first()->text(), QString("GUI Settings"));
}

void TestWindowFrame::fourPagesWithoutDebug()
{
    MainWindow w;
    QTabWidget* tabs = w.form()->tabWidget;
    QCOMPARE(tabs->count(), 4);
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(tabs->widget(0), w.form()->tab_start);
    QCOMPARE(tabs->widget(1), w.form()->tab);
    QCOMPARE(tabs->widget(2), w.form()->tab_3);
    QCOMPARE(tabs->widget(3), w.form()->tab_2);
    // tab_4 exists in the form, but the tab widget does not hold it.
    QCOMPARE(tabs->indexOf(w.form()->tab_4), -1);
    QCOMPARE(tabs->styleSheet(), QString("border-width: 1px"));
    // The window opens at 816 by 655 and can grow only by 4 pixels in width.
    QCOMPARE(w.size(), QSize(816, 655));
    QCOMPARE(w.maximumSize(), QSize(820, 655));
}

void TestWindowFrame::navigationButtonsSelectPages()
{
    MainWindow w;
    Ui::MainWindow* ui = w.form();
    // Pages 1 to 3 ask for a password first: refuse it each time.
    ModalAnswerer answers;
    // Two answers per protected page: close the password dialog, then press OK on the message box
    // that follows. Three pages give six queued actions.
    for (int i = 0; i < 3; ++i) {
        answers.then(closeDialog());
        answers.then(pressButton(QMessageBox::Ok));
    }
    ui->pushButtonPP->click();
    QCOMPARE(ui->tabWidget->currentIndex(), 1);
    ui->pushButtonPC->click();
    QCOMPARE(ui->tabWidget->currentIndex(), 2);
    ui->pushButtonDS->click();
    QCOMPARE(ui->tabWidget->currentIndex(), 3);
    // All six actions used means each of the three pages asked once; page 0 asks nothing.
    QVERIFY(answers.allAnswered());
    ui->pushButtonUP->click();
    QCOMPARE(ui->tabWidget->currentIndex(), 0);
}

void TestWindowFrame::showHandler()
{
    MainWindow w;
    w.show();
    QCOMPARE(w.form()->label_GUI_Version->text(), QString("1.0.5 "));
    QCOMPARE(w.form()->label_Pot->font().pointSize(), 28);
}

void TestWindowFrame::moveHandlerHoldsWatchdog()
{
    MainWindow w;
    // Zero-initialised, so only the message field is set.
    NativeWindowMessage msg = {};
    long result = 0;
    msg.message = WM_ENTERSIZEMOVE_ID;
    // nativeEvent returns false, so the message still goes on to normal handling.
    QVERIFY(!w.nativeEvent("windows_generic_MSG", &msg, &result));
    QVERIFY(w.moveHoldActive());
    msg.message = 0x0005;  // an unrelated message changes nothing
    QVERIFY(!w.nativeEvent("windows_generic_MSG", &msg, &result));
    QVERIFY(w.moveHoldActive());
    msg.message = WM_EXITSIZEMOVE_ID;
    QVERIFY(!w.nativeEvent("windows_generic_MSG", &msg, &result));
    QVERIFY(!w.moveHoldActive());
}

void TestWindowFrame::sessionLogFromStartToClose()
{
    // The old log is removed so that the file holds only this session; the inner scope destroys
    // the window before the log is read.
    QFile::remove("logg.txt");
    {
        MainWindow w;
    }
    const QStringList texts = sessionLogTexts();
    QVERIFY(!texts.isEmpty());
    QFile f("logg.txt");
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The header line ends in CRLF.
    QCOMPARE(f.readLine(), QByteArray("Date;Time;Filename;Line;Text\r\n"));
    QCOMPARE(texts.at(0), QString("SESSION STARTED"));
    QVERIFY(texts.contains("Menu initialised"));
    QCOMPARE(texts.last(), QString("SESSION CLOSED"));
}

QTEST_MAIN(TestWindowFrame)
#include "test_window_frame.moc"
