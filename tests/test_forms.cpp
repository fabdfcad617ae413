// The two forms and the compiled-in pictures: every object the window logic reaches by
// name exists with the right class, text and initial state, and every picture the logic
// names by resource path loads.
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDial>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QtTest>

#include <qwt_knob.h>

#include "ui_mainwindow.h"
#include "ui_settingsdialog.h"

namespace {

// How a table row says "any text": the column is left null.
const QString kAnyText;

// The object's visible text: "text" for labels, buttons and line edits, "title" for group boxes.
QString textOf(const QObject* o)
{
    // Labels, buttons and line edits have a "text" property, so this branch returns it. Group
    // boxes have none, so the lookup yields an invalid variant and the code falls through to
    // "title". Plain QWidget and QFrame rows have neither property and come out null, but their
    // table rows use kAnyText, so their text is never compared.
    const QVariant t = o->property("text");
    if (t.isValid())
        return t.toString();
    return o->property("title").toString();
}

// The walk starts at the parent, so a widget never counts as its own ancestor. It climbs to the
// top-level widget, so any depth matches: a label inside a frame inside a group box is found under
// the group box's name.
bool hasAncestor(const QWidget* w, const QString& ancestorName)
{
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (p->objectName() == ancestorName)
            return true;
    }
    // Reaching a widget with no parent without a name match means the container check in
    // checkWidget fails.
    return false;
}

// The string is taken by value, so the caller's text is untouched. Every ampersand is removed, so
// "&Save" becomes "Save" whether or not the platform adds a mnemonic to the standard button.
QString withoutMnemonic(QString s)
{
    return s.remove(QLatin1Char('&'));
}

// Image style sheets the logic sets or the form starts with: "image: url(:/path);".
QString imageUrlOf(const QString& styleSheet)
{
    // The capture runs from the colon up to the first closing parenthesis. For example, "image:
    // url(:/main/grey.png);" yields ":/main/grey.png". Only the first url in a sheet is taken. A
    // url that does not start with a colon does not match and yields an empty string, which
    // formImagesResolve skips.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("url\\((:[^)]+)\\)")).match(styleSheet);
    return m.hasMatch() ? m.captured(1) : QString();
}

// Table columns shared by both forms' widget checks.
void addWidgetColumns()
{
    // The column order must match the order in which both _data functions stream each row and the
    // names checkWidget fetches.
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<QString>("container");
}

// This is shared by mainWidgets and settingsWidgets. QFETCH reads the current row of the calling
// slot's table, so it only works when that slot's _data function called addWidgetColumns.
void checkWidget(QWidget* root)
{
    QFETCH(QString, className);
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    QFETCH(bool, hidden);
    QFETCH(QString, container);

    // Each row's data tag is the object name passed to newRow, so the tag doubles as the lookup
    // key.
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    // findChildren searches the whole tree below root. Requiring exactly one hit fails both a
    // missing object and two objects sharing a name. found.first() is reached only after that
    // check passes, because QVERIFY2 returns on failure.
    const QList<QWidget*> found = root->findChildren<QWidget*>(name);
    QVERIFY2(found.size() == 1, qPrintable(QStringLiteral("%1 found %2 times").arg(name).arg(found.size())));
    QWidget* w = found.first();
    // The meta-object gives the most-derived class with Q_OBJECT. A row therefore names the exact
    // class, such as QwtKnob, and a subclass in the form would not match.
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), className);
    // A null text column (kAnyText) means "don't care". The non-null empty string used by rows
    // marked empty demands that the form leaves the text blank.
    if (!text.isNull())
        QCOMPARE(textOf(w), text);
    // isEnabledTo is false when the widget or any ancestor below root is disabled. Labels inside a
    // disabled group box therefore need enabled false in their row.
    QCOMPARE(w->isEnabledTo(root), enabled);
    // isHidden reports an explicit hide and does not depend on the window being shown, so no
    // show() is needed here.
    QCOMPARE(w->isHidden(), hidden);
    // Rows with an empty container skip the ancestry check; these are the top-level pieces of each
    // form.
    if (!container.isEmpty())
        QVERIFY2(hasAncestor(w, container), qPrintable(name + QStringLiteral(" is not inside ") + container));
}

} // namespace

// Each slot builds its own fresh form on the stack, so no state carries from one slot to the next.
// QtTest runs the private slots in declaration order and pairs each foo_data with foo, calling foo
// once per table row.
class TestForms : public QObject {
    Q_OBJECT

private slots:
    // This runs once before any other slot, so resource paths resolve for every later test.
    void initTestCase();

    void mainWindowFrame();
    void mainWidgets_data();
    void mainWidgets();
    void tabsInFormOrder();
    void menusAndActions();
    void positionsAreLeftToTheWindow();
    void productKitList();
    void encoderList();
    void comboBoxesStartAsTheWindowExpects();
    void directionButtonsAreExclusivePerPage();
    void motorControlIndicatorsAreIndependent();
    void procedureText();
    void potReadingAndKnob();
    void downloadWidgets();
    void formImagesResolve();
    void mainFormFitsTheWindow_data();
    void mainFormFitsTheWindow();

    void settingsWidgets_data();
    void settingsWidgets();
    void settingsDialogFrame();
    void settingsGridOrder();
    void settingsButtonsCloseTheDialog_data();
    void settingsButtonsCloseTheDialog();

    void resourcePictures_data();
    void resourcePictures();
    void resultLampColours_data();
    void resultLampColours();
    void applicationIconSourceKept();
};

void TestForms::initTestCase()
{
    // The pictures live in a static library; nothing else pulls its resource object in.
    Q_INIT_RESOURCE(resources);
}

// ---- main window form --------------------------------------------------------

void TestForms::mainWindowFrame()
{
    // setupUi parents every created widget to w, so they are destroyed with w at the end of the
    // slot. ui only holds pointers to them.
    QMainWindow w;
    Ui::MainWindow ui;
    ui.setupUi(&w);

    QCOMPARE(w.objectName(), QStringLiteral("MainWindow"));
    // The form size is 816 x 655, inside the 820 x 655 maximum; mainFormFitsTheWindow checks the
    // layout against the same 816 x 655.
    QCOMPARE(w.size(), QSize(816, 655));
    QCOMPARE(w.maximumSize(), QSize(820, 655));
    QCOMPARE(w.baseSize(), QSize(820, 768));
    QCOMPARE(w.font().pointSize(), 8);
    QCOMPARE(w.focusPolicy(), Qt::NoFocus);
    QCOMPARE(w.windowTitle(), QStringLiteral("MainWindow"));
    QVERIFY(!w.windowIcon().isNull());
    // Identity checks prove setupUi installed the form's own central widget and menu bar rather
    // than leaving the window's defaults.
    QCOMPARE(w.centralWidget(), ui.centralwidget);
    QCOMPARE(ui.centralwidget->maximumSize(), QSize(820, 693));
    QCOMPARE(w.menuBar(), ui.menubar);

    // The indicators are fixed small squares: 20 x 20 for the two views and 4 x 4 for the overlay.
    QCOMPARE(ui.graphicsViewConnection->size(), QSize(20, 20));
    QCOMPARE(ui.graphicsViewConnection_overlayed->size(), QSize(4, 4));
    QCOMPARE(ui.graphicsViewBT->size(), QSize(20, 20));
    // The heartbeat square sits on the link indicator, drawn above it.
    QCOMPARE(ui.graphicsViewConnection_overlayed->parentWidget(), ui.graphicsViewConnection->parentWidget());
    // Both geometries are in the same parent's coordinates, because the parent check above passed
    // first.
    QVERIFY(ui.graphicsViewConnection->geometry().contains(ui.graphicsViewConnection_overlayed->geometry()));
    // children() lists siblings in creation order, and later siblings paint on top unless raised
    // or lowered. A higher index for the overlay means it is drawn above the link indicator.
    const QObjectList siblings = ui.graphicsViewConnection->parentWidget()->children();
    QVERIFY(siblings.indexOf(ui.graphicsViewConnection_overlayed) > siblings.indexOf(ui.graphicsViewConnection));
    QCOMPARE(ui.graphicsViewBT->styleSheet(), QStringLiteral("background-color: rgb(16, 108, 255);"));
}

// One row per named widget of the main form. The container is the nearest named ancestor the
// window logic relies on; tab_start, tab, tab_3, tab_2 and tab_4 are the tab pages.
void TestForms::mainWidgets_data()
{
    addWidgetColumns();
    struct Row {
        const char* name;
        const char* cls;
        QString text;
        bool enabled;
        bool hidden;
        const char* container;
    };
    // This is a null string, so checkWidget skips the text comparison for rows using it.
    const QString any = kAnyText;
    // This is an empty but non-null string, so rows using it require blank text, unlike any.
    const QString empty = QStringLiteral("");
    // The hidden column marks widgets the form starts hidden and the window shows later, such as
    // the connect button, the link overlay and the download dial.
    const Row rows[] = {
        // status panel
        {"frameStatusWidget", "QFrame", any, true, false, ""},
        {"statusWidget", "QWidget", any, true, false, "frameStatusWidget"},
        {"frame_Status", "QFrame", any, true, false, "frameStatusWidget"},
        {"label_7", "QLabel", "Software version:", true, false, "frameStatusWidget"},
        {"label_Version", "QLabel", empty, true, false, "frameStatusWidget"},
        {"label_8", "QLabel", "GUI version:", true, false, "frameStatusWidget"},
        {"label_GUI_Version", "QLabel", empty, true, false, "frameStatusWidget"},
        {"graphicsViewConnection", "QGraphicsView", any, true, false, "frameStatusWidget"},
        {"graphicsViewConnection_overlayed", "QGraphicsView", any, true, true, "frameStatusWidget"},
        {"graphicsViewBT", "QGraphicsView", any, true, true, "frameStatusWidget"},
        {"pushButtonConnect", "QPushButton", "Connect", true, true, "frameStatusWidget"},
        {"widgetPositions", "QWidget", any, true, false, "frameStatusWidget"},
        {"label_11", "QLabel", "Speed:", true, false, "frame_Status"},
        {"label_Speed", "QLabel", empty, true, false, "frame_Status"},
        {"label_13", "QLabel", "Current:", true, false, "frame_Status"},
        {"label_Current", "QLabel", empty, true, false, "frame_Status"},
        {"labelBatteryStatus_Rx", "QLabel", "Bat Voltage Rx:", true, false, "frame_Status"},
        {"label_Battery_Rx", "QLabel", empty, true, false, "frame_Status"},
        {"labelBatteryStatus_Tx", "QLabel", "Bat Voltage Tx:", true, false, "frame_Status"},
        {"label_Battery_Tx", "QLabel", empty, true, false, "frame_Status"},
        {"label_BTQual", "QLabel", "BT Qual:", true, true, "frame_Status"},
        {"labelBTQuality", "QLabel", empty, true, true, "frame_Status"},
        {"label_10", "QLabel", "Source:", true, true, "frame_Status"},
        {"label_Source", "QLabel", empty, true, true, "frame_Status"},
        {"label_Counter", "QLabel", empty, true, true, "frame_Status"},
        // page navigation and the tab widget
        {"frame", "QFrame", any, true, false, ""},
        {"pushButtonUP", "QPushButton", "User Parameters", true, false, "frame"},
        {"pushButtonPP", "QPushButton", "Protected Parameters", true, false, "frame"},
        {"pushButtonPC", "QPushButton", "Potentiometer\nCalibration", true, false, "frame"},
        {"pushButtonDS", "QPushButton", "Download Software", true, false, "frame"},
        {"frametabWidget", "QFrame", any, true, false, ""},
        {"tabWidget", "QTabWidget", any, true, false, "frametabWidget"},
        // user page
        {"startWidget", "QWidget", any, true, false, "tab_start"},
        {"listWidget_UserTab_ProductKit", "QListWidget", any, true, false, "startWidget"},
        {"listWidget_UserTab_EncoderType", "QListWidget", any, true, false, "startWidget"},
        {"comboBox_UserTab_MotorManufacturer", "QComboBox", any, true, false, "startWidget"},
        {"label_UserTab_MaxRunSpeed", "QLabel", any, true, false, "startWidget"},
        {"label_UserTab_RunAcceleration", "QLabel", any, true, false, "startWidget"},
        {"label_UserTab_InitCurrentLimit", "QLabel", any, true, false, "startWidget"},
        {"label_UserTab_SleepDelay", "QLabel", any, true, false, "startWidget"},
        {"label_UserTab_ShutdownDelay", "QLabel", any, true, false, "startWidget"},
        {"radioButton_UserTab_Dir0", "QRadioButton", " 0", true, false, "startWidget"},
        {"radioButton_UserTab_Dir1", "QRadioButton", " 1", true, false, "startWidget"},
        {"checkBoxBuzzer", "QCheckBox", any, true, false, "startWidget"},
        {"label_9", "QLabel", "External Lens config:", true, false, "startWidget"},
        {"comboBox_UserTab_External_Lens", "QComboBox", any, true, false, "startWidget"},
        {"groupBox_UserActiveMotor", "QGroupBox", any, true, false, "startWidget"},
        {"label_MotorManufacturer", "QLabel", any, true, false, "groupBox_UserActiveMotor"},
        {"label_UserTab_RunningMotorType", "QLabel", any, true, false, "groupBox_UserActiveMotor"},
        {"label_Encoder", "QLabel", any, true, false, "groupBox_UserActiveMotor"},
        {"label_UserTab_RunningEncoderType", "QLabel", any, true, false, "groupBox_UserActiveMotor"},
        {"frame_UserTabe_ActiveMotor", "QFrame", any, true, false, "groupBox_UserActiveMotor"},
        {"label_UserActiveProductKits", "QLabel", empty, true, false, "frame_UserTabe_ActiveMotor"},
        {"groupBoxExternal", "QGroupBox", any, true, false, "startWidget"},
        {"groupBoxMotorControl", "QGroupBox", any, true, false, "startWidget"},
        {"radioButtonMcFocus", "QRadioButton", any, false, false, "groupBoxMotorControl"},
        {"radioButtonMcIris", "QRadioButton", any, false, false, "groupBoxMotorControl"},
        {"radioButtoMcZoom", "QRadioButton", any, false, false, "groupBoxMotorControl"},
        {"checkBoxMcFocus", "QCheckBox", "Active", true, false, "groupBoxMotorControl"},
        {"checkBoxMcIris", "QCheckBox", "Active", true, false, "groupBoxMotorControl"},
        {"checkBoxMcZoom", "QCheckBox", "Active", true, false, "groupBoxMotorControl"},
        {"labelRS232Id", "QLabel", any, true, false, "startWidget"},
        {"textEditRS232Id", "QTextEdit", any, true, false, "startWidget"},
        {"pushButton_UserTab_Apply", "QPushButton", "Apply", true, false, "startWidget"},
        {"pushButton_UserTab_Save", "QPushButton", "Save", true, false, "startWidget"},
        {"pushButton_UserTab_Cancel", "QPushButton", "Cancel", true, false, "startWidget"},
        // protected page
        {"protectedWidget", "QWidget", any, true, false, "tab"},
        {"lineEdit_ProtectedTab_RunSpeed", "QLineEdit", empty, true, false, "protectedWidget"},
        {"lineEdit_ProtectedTab_RunAccel", "QLineEdit", empty, true, false, "protectedWidget"},
        {"lineEdit_ProtectedTab_InitCurrLimit", "QLineEdit", empty, true, false, "protectedWidget"},
        {"lineEdit_ProtectedTab_SleepDelay", "QLineEdit", empty, true, false, "protectedWidget"},
        {"lineEdit_ProtectedTab_ShutdownDelay", "QLineEdit", empty, true, false, "protectedWidget"},
        {"radioButton_ProtectedTab_Dir0", "QRadioButton", " 0", true, false, "protectedWidget"},
        {"radioButton_ProtectedTab_Dir1", "QRadioButton", " 1", true, false, "protectedWidget"},
        {"label_ProtectedTab_SelectedProductKit", "QLabel", any, true, false, "protectedWidget"},
        {"groupBox_ProtectedActiveMotor", "QGroupBox", any, true, false, "protectedWidget"},
        {"label_ProtMotorManufacturer", "QLabel", any, true, false, "groupBox_ProtectedActiveMotor"},
        {"label_ProtectedTab_MotorManufacturer", "QLabel", any, true, false, "groupBox_ProtectedActiveMotor"},
        {"label_ProtEncoder", "QLabel", any, true, false, "groupBox_ProtectedActiveMotor"},
        {"label_ProtectedTab_EncoderType", "QLabel", any, true, false, "groupBox_ProtectedActiveMotor"},
        {"frame_ProtectedTab_ActiveMotor", "QFrame", any, true, false, "groupBox_ProtectedActiveMotor"},
        {"label_ProtectedActiveProductKits", "QLabel", empty, true, false, "frame_ProtectedTab_ActiveMotor"},
        {"pushButton_ProtectedTab_Apply", "QPushButton", "Apply", true, false, "protectedWidget"},
        {"pushButton_ProtectedTab_Save", "QPushButton", "Save", true, false, "protectedWidget"},
        {"pushButton_ProtectedTab_Cancel", "QPushButton", "Cancel", true, false, "protectedWidget"},
        // calibration page
        {"groupBoxPC", "QGroupBox", "Potentiometer Calibration", true, false, "tab_3"},
        {"pushButton_Start", "QPushButton", "Start", true, false, "groupBoxPC"},
        {"pushButton_Sample", "QPushButton", "Sample", false, false, "groupBoxPC"},
        {"label_Pot", "QLabel", "50", true, false, "groupBoxPC"},
        {"Pot_Knob", "QwtKnob", any, true, false, "groupBoxPC"},
        {"label_PotMinIndicator", "QLabel", empty, true, false, "groupBoxPC"},
        {"label_PotMaxIndicator", "QLabel", empty, true, false, "groupBoxPC"},
        {"label_CalibState", "QLabel", empty, true, false, "groupBoxPC"},
        {"groupBox_4", "QGroupBox", "Procedure", true, false, "groupBoxPC"},
        {"textEdit", "QTextEdit", any, true, false, "groupBox_4"},
        // download page
        {"groupBoxDS", "QGroupBox", "Download Software", true, false, "tab_2"},
        {"pushButtonDLFW", "QPushButton", "Download\nSoftware", true, false, "groupBoxDS"},
        {"label_59", "QLabel", "Result:", true, false, "groupBoxDS"},
        {"label_FWDL_Result", "QLabel", empty, true, false, "groupBoxDS"},
        {"label_37", "QLabel", "Status:", true, false, "groupBoxDS"},
        {"label_DLFW_Status", "QLabel", empty, true, false, "groupBoxDS"},
        {"dial_FWDL_Progress", "QDial", any, true, true, "groupBoxDS"},
        // debug page
        {"lineEdit_1", "QLineEdit", any, true, false, "tab_4"},
        {"lineEdit_2", "QLineEdit", any, true, false, "tab_4"},
        {"lineEdit_3", "QLineEdit", any, true, false, "tab_4"},
        {"lineEdit_4", "QLineEdit", any, true, false, "tab_4"},
        {"lineEdit_5", "QLineEdit", any, true, false, "tab_4"},
        {"listWidgetMsgs", "QListWidget", any, true, false, "tab_4"},
    };
    // The tag is the widget's object name. A duplicate name in the table would produce two rows
    // testing the same widget.
    for (const Row& r : rows) {
        QTest::newRow(r.name) << QString::fromLatin1(r.cls) << r.text << r.enabled << r.hidden
                              << QString::fromLatin1(r.container);
    }
}

// QtTest calls this once per row of mainWidgets_data, each time with a fresh window.
void TestForms::mainWidgets()
{
    QMainWindow w;
    Ui::MainWindow ui;
    ui.setupUi(&w);
    checkWidget(&w);
}

// The page order and titles are checked together, so swapping two pages in the form fails even if
// every page still exists.
void TestForms::tabsInFormOrder()
{
    QMainWindow w;
    Ui::MainWindow ui;
    ui.setupUi(&w);

    // These are the page object names in index order, and titles holds the tab texts at the same
    // indices.
    const QStringList pages{"tab_start", "tab", "tab_3", "tab_2", "tab_4"};
    const QStringList titles{"User parameters", "Protected parameters", "Potentiometer Calibration",
                             "Download Software", "Debug"};
    QCOMPARE(ui.tabWidget->count(), pages.size());
    for (int i = 0; i < pages.size(); ++i) {
        QCOMPARE(ui.tabWidget->widget(i)->objectName(), pages.at(i));
        QCOMPARE(ui.tabWidget->tabText(i), titles.at(i));
    }
    // The form leaves the second page current; the window moves to the first itself.
    QCOMPARE(ui.tabWidget->currentIndex(), 1);
    // The style sheet must match character for character.
    QCOMPARE(ui.tabWidget->styleSheet(), QStringLiteral("border-width: 1px"));

    // The captions must match exactly as written, including the double colon on the last one.
    const QStringList debugCaptions{"i_dq0:", "v_dq0:", "curr0:", "curr_debug0:", "pwm_debug0::"};
    QStringList captions;
    // The search is recursive, so captions nested in frames or layouts of the debug page are found
    // too.
    for (const QLabel* l : ui.tab_4->findChildren<QLabel*>())
        captions << l->text();
    for (const QString& c : debugCaptions)
        QVERIFY2(captions.contains(c), qPrintable(c));

    // Removing the debug page, as the window does, keeps the current page and leaves four.
    ui.tabWidget->setCurrentIndex(0);
    ui.tabWidget->removeTab(ui.tabWidget->indexOf(ui.tab_4));
    QCOMPARE(ui.tabWidget->count(), 4);
    QCOMPARE(ui.tabWidget->currentIndex(), 0);
}

// The window edits the menus after setupUi, so this test fixes both the starting layout of the bar
// and what remains after those edits.
void TestForms::menusAndActions()
{
    QMainWindow w;
    Ui::MainWindow ui;
    ui.setupUi(&w);

    // A menu appears in a bar as its menuAction, which is why each entry is compared with a
    // menuAction() pointer.
    const QList<QAction*> bar = ui.menubar->actions();
    QCOMPARE(bar.size(), 2);
    QCOMPARE(bar.at(0), ui.menuArkiv->menuAction());
    QCOMPARE(bar.at(1), ui.menuOptions->menuAction());
    QCOMPARE(ui.menuArkiv->actions(), QList<QAction*>{ui.actionClose});
    QCOMPARE(ui.menuOptions->actions(), (QList<QAction*>{ui.actionSettings, ui.actionPurge_Logs}));
    QCOMPARE(ui.menuOptions->title(), QStringLiteral("Options"));
    QCOMPARE(ui.actionSettings->text(), QStringLiteral("GUI Settings"));

    // The window deletes the first menu and the purge action; the bar must then hold "Options" alone.
    delete ui.menuArkiv;
    delete ui.actionPurge_Logs;
    QCOMPARE(ui.menubar->actions(), QList<QAction*>{ui.menuOptions->menuAction()});
    QCOMPARE(ui.menuOptions->actions(), QList<QAction*>{ui.actionSettings});
}

// The window fills this widget with its own grid at runtime, so the form must leave it empty.
void TestForms::positionsAreLeftToTheWindow()
{
    QMainWindow w;
    Ui::MainWindow ui;
    ui.setupUi(&w);
    // The window installs its own grid of bars here; a layout or child from the form would clash.
    QVERIFY(ui.widgetPositions->layout() == nullptr);
    QVERIFY(ui.widgetPositions->children().isEmpty());
    // A layout constructed with a parent installs itself only if that widget has no layout yet.
    // Getting it back from layout() proves the install succeeded, as it must for the window.
    QGridLayout* grid = new QGridLayout(ui.widgetPositions);
    QCOMPARE(ui.widgetPositions->layout(), grid);
}

// The list texts must match in order, because the window addresses kits by row index.
void TestForms::productKitList()
{
    QMainWindow w;
    Ui::MainWindow ui;
    ui.setupUi(&w);

    // There are ten kit names, indices 0 to 9.
    const QStringList kits{"Custom",   "LM44-F256", "LM44-F512",    "LM44-M512",    "LM31-256",
                           "LM31-512", "LM31-L",    "Preston DM-1", "Preston DM-2", "Preston DM-1X"};
    QListWidget* list = ui.listWidget_UserTab_ProductKit;
    QCOMPARE(list->count(), kits.size());
    for (int i = 0; i < kits.size(); ++i)
        QCOMPARE(list->item(i)->text(), kits.at(i));
    QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    QVERIFY(list->selectedItems().isEmpty());

    // A kit of class 1 selects three rows at once.
    list->item(2)->setSelected(true);
    list->item(8)->setSelected(true);
    list->item(9)->setSelected(true);
    QCOMPARE(list->selectedItems().size(), 3);
}

// The fourth row is a blank placeholder, disabled and not selectable, while the first three carry
// icons.
void TestForms::encoderList()
{
    QMainWindow w;
    Ui::MainWindow ui;
    ui.setupUi(&w);

    QListWidget* list = ui.listWidget_UserTab_EncoderType;
    QCOMPARE(list->count(), 4);
    const QStringList texts{"128", "256", "512", ""};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(list->item(i)->text(), texts.at(i));
    for (int i = 0; i < 3; ++i) {
        const QIcon icon = list->item(i)->icon();
        QVERIFY2(!icon.isNull(), "encoder row without its disc icon");
        // Rendering a 16 x 16 pixmap checks that image data is actually available behind the icon,
        // not only that an icon was assigned.
        QVERIFY(!icon.pixmap(16, 16).isNull());
        QVERIFY(list->item(i)->flags() & Qt::ItemIsSelectable);
        QVERIFY(list->item(i)->flags() & Qt::ItemIsEnabled);
    }
    // The blank row has no icon and neither the selectable nor the enabled flag, so a user cannot
    // pick it.
    QVERIFY(list->item(3)->icon().isNull());
    QVERIFY(!(list->item(3)->flags() & Qt::ItemIsSelectable));
    QVERIFY(!(list->item(3)->flags() & Qt::ItemIsEnabled));

    // The blank fourth row (encoder code 3) can still be made current by the page refresh.
    list->setCurrentRow(3);
    QCOMPARE(list->currentRow(), 3);
}

// The window reads these combos by index and by text, so their items and initial indices are fixed
// here.
void TestForms::comboBoxesStartAsTheWindowExpects()
{
    QMainWindow w;
    Ui::MainWindow ui;
    ui.setupUi(&w);

    QComboBox* maker = ui.comboBox_UserTab_MotorManufacturer;
    const QStringList digital{"Faulhaber 1727", "Faulhaber 1741", "Faulhaber 2342", "Maxon DCX22S"};
    QCOMPARE(maker->count(), digital.size());
    for (int i = 0; i < digital.size(); ++i)
        QCOMPARE(maker->itemText(i), digital.at(i));
    // The manufacturer combo starts on its first entry; the lens combo below starts with no
    // selection at all.
    QCOMPARE(maker->currentIndex(), 0);

    QComboBox* lens = ui.comboBox_UserTab_External_Lens;
    QCOMPARE(lens->count(), 2);
    QCOMPARE(lens->itemText(0), QStringLiteral("Fujinon"));
    QCOMPARE(lens->itemText(1), QStringLiteral("Canon"));
    // An index of -1 means nothing is selected until the window sets one.
    QCOMPARE(lens->currentIndex(), -1);
    // The status display selects by exact text.
    QCOMPARE(lens->findText(QStringLiteral("Canon"), Qt::MatchExactly | Qt::MatchCaseSensitive), 1);
}

// Radio buttons are auto-exclusive only among siblings of the same parent. The user-page pair and
// the protected-page pair sit on different pages, so each page keeps its own choice.
void TestForms::directionButtonsAreExclusivePerPage()
{
    QMainWindow w;
    Ui::MainWindow ui;
    ui.setupUi(&w);

    ui.radioButton_UserTab_Dir1->setChecked(true);
    ui.radioButton_ProtectedTab_Dir0->setChecked(true);
    QVERIFY(!ui.radioButton_UserTab_Dir0->isChecked());
    QVERIFY(ui.radioButton_UserTab_Dir1->isChecked());
    QVERIFY(ui.radioButton_ProtectedTab_Dir0->isChecked());

    // Checking Dir0 on the user page unchecks Dir1 on that page only, as the next checks show.
    ui.radioButton_UserTab_Dir0->setChecked(true);
    QVERIFY(!ui.radioButton_UserTab_Dir1->isChecked());
    // The other page's pair is untouched.
    QVERIFY(ui.radioButton_ProtectedTab_Dir0->isChecked());
    QVERIFY(!ui.radioButton_ProtectedTab_Dir1->isChecked());
}

// This is the opposite of the direction pair: these three must not exclude one another.
void TestForms::motorControlIndicatorsAreIndependent()
{
    QMainWindow w;
    Ui::MainWindow ui;
    ui.setupUi(&w);

    // Each radio button shows one bit of the status flags; all three can be set together.
    ui.radioButtonMcFocus->setChecked(true);
    ui.radioButtonMcIris->setChecked(true);
    ui.radioButtoMcZoom->setChecked(true);
    QVERIFY(ui.radioButtonMcFocus->isChecked());
    QVERIFY(ui.radioButtonMcIris->isChecked());
    QVERIFY(ui.radioButtoMcZoom->isChecked());
    // A checked button in an auto-exclusive set ignores setChecked(false). Seeing Iris go
    // unchecked while Focus stays checked proves the three are not exclusive.
    ui.radioButtonMcIris->setChecked(false);
    QVERIFY(!ui.radioButtonMcIris->isChecked());
    QVERIFY(ui.radioButtonMcFocus->isChecked());
}

// The procedure text is checked line by line, and its formatting is checked block by block.
void TestForms::procedureText()
{
    QMainWindow w;
    Ui::MainWindow ui;
    ui.setupUi(&w);

    const QStringList lines{
        "1. Remove scale ring.",
        "2. Turn knob CW to its mechanical end stop.",
        "3. Locate and loosen hex screw on the side of the knob.",
        "4. Use a small flat screwdriver on the center hole on top of knob.",
        "5. Klick start button.",
        "6. Gently turn the screw driver until a value between 60-120 is reached and",
        "lock the hex screw. The drag of the knob is adjusted by the pressure applied",
        "to it before locking the hex screw.",
        "7. Check that the knob still is in its CW end stop.",
        "8.Klick sample button",
        "9. Go to the CCW mechanical end stop of the knob and press sample button",
        "again.",
        "10. Knob calibration procedure is now completed.",
    };
    // The text must be read-only so users cannot edit the instructions.
    QTextEdit* edit = ui.textEdit;
    QVERIFY(edit->isReadOnly());
    // toPlainText joins blocks with '\n', so the thirteen lines joined the same way must match
    // exactly.
    QCOMPARE(edit->toPlainText(), lines.join(QLatin1Char('\n')));

    QTextDocument* doc = edit->document();
    // Thirteen blocks for thirteen lines also rules out an extra trailing empty block.
    QCOMPARE(doc->blockCount(), lines.size());
    // Every block must have zero margins and indent, and every fragment inside it must carry the 8
    // pt font and the family checked below. A fragment in another font fails even when the plain
    // text matches.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QTextBlockFormat bf = b.blockFormat();
        QCOMPARE(bf.topMargin(), 0.0);
        QCOMPARE(bf.bottomMargin(), 0.0);
        QCOMPARE(bf.leftMargin(), 0.0);
        QCOMPARE(bf.rightMargin(), 0.0);
        QCOMPARE(bf.textIndent(), 0.0);
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat cf = it.fragment().charFormat();
            QCOMPARE(cf.font().pointSizeF(), 8.0);
            QCOMPARE(cf.font().family(), QStringLiteral("MS Shell Dlg 2"));
        }
    }
    QCOMPARE(edit->font().pointSize(), 8);
    QCOMPARE(edit->font().family(), QStringLiteral("MS Shell Dlg 2"));
}

// The calibration reading is shown in a large bold font beside a read-only knob that the window
// drives.
void TestForms::potReadingAndKnob()
{
    QMainWindow w;
    Ui::MainWindow ui;
    ui.setupUi(&w);

    const QFont f = ui.label_Pot->font();
    QCOMPARE(f.family(), QStringLiteral("Arial"));
    QCOMPARE(f.pointSize(), 28);
    QVERIFY(f.bold());
    QVERIFY(ui.label_Pot->alignment() & Qt::AlignHCenter);
    QVERIFY(ui.label_CalibState->alignment() & Qt::AlignHCenter);
    QVERIFY(ui.label_PotMinIndicator->styleSheet().isEmpty());
    QVERIFY(ui.label_PotMaxIndicator->styleSheet().isEmpty());

    QwtKnob* knob = ui.Pot_Knob;
    // Read-only means the knob only displays values set by code and does not take user input.
    QVERIFY(knob->isReadOnly());
    QCOMPARE(knob->knobWidth(), 120);
    QCOMPARE(knob->totalAngle(), 320.0);
    QCOMPARE(knob->markerSize(), 8);
    // The lower bound is larger than the upper bound, so the scale runs in reverse. With a step of
    // 500 the ticks fall at 3000, 2500, 2000, 1500 and 1000.
    QCOMPARE(knob->lowerBound(), 3000.0);
    QCOMPARE(knob->upperBound(), 1000.0);
    QCOMPARE(knob->scaleStepSize(), 500.0);
}

// The download page starts with a grey result lamp and a hidden busy dial.
void TestForms::downloadWidgets()
{
    QMainWindow w;
    Ui::MainWindow ui;
    ui.setupUi(&w);

    // The lamp is a label whose style sheet image is swapped, and this is its starting picture.
    QCOMPARE(ui.label_FWDL_Result->styleSheet(), QStringLiteral("image: url(:/main/grey.png);"));
    QDial* dial = ui.dial_FWDL_Progress;
    QCOMPARE(dial->minimum(), 0);
    // The range is 0 to 9 with wrapping on, so stepping past 9 wraps the dial back to 0.
    QCOMPARE(dial->maximum(), 9);
    QCOMPARE(dial->value(), 0);
    QVERIFY(dial->wrapping());
    QVERIFY(!dial->notchesVisible());
    QVERIFY(!dial->invertedAppearance());

    // Showing the busy dial during a download must not shift the result lamp.
    w.show();
    // The window has to be shown and the download page made current, or the widgets would have no
    // real layout positions to compare.
    ui.tabWidget->setCurrentWidget(ui.tab_2);
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The lamp's position is taken in window coordinates, so a shift anywhere in its parent chain
    // counts.
    const QPoint lampBefore = ui.label_FWDL_Result->mapTo(&w, QPoint());
    dial->show();
    // Delivering the posted layout requests makes the layouts recalculate now, before the position
    // is read again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCOMPARE(ui.label_FWDL_Result->mapTo(&w, QPoint()), lampBefore);
    QVERIFY(dial->isVisible());
}

// The scan covers every widget in the form, and QImage loads each url straight from the
// compiled-in resources.
void TestForms::formImagesResolve()
{
    // Every picture a style sheet of the form names must be in the resources.
    QMainWindow w;
    Ui::MainWindow ui;
    ui.setupUi(&w);
    int checked = 0;
    for (const QWidget* c : w.findChildren<QWidget*>()) {
        const QString url = imageUrlOf(c->styleSheet());
        if (url.isEmpty())
            continue;
        // A null image means the path is missing from the resources or cannot be decoded.
        QVERIFY2(!QImage(url).isNull(), qPrintable(c->objectName() + QStringLiteral(": ") + url));
        ++checked;
    }
    // At least one url must be found. Otherwise a regex that never matches would let the test pass
    // while checking nothing.
    QVERIFY(checked > 0);
}

// Page indices count after the debug page is removed, so 0 to 3 are the user, protected,
// calibration and download pages.
void TestForms::mainFormFitsTheWindow_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("allBars");
    QTest::newRow("user page") << 0 << false;
    QTest::newRow("protected page") << 1 << false;
    QTest::newRow("calibration page") << 2 << false;
    QTest::newRow("download page") << 3 << false;
    // This row shows the widgets the form starts hidden and fills two labels with long texts, the
    // widest the status panel is expected to hold.
    QTest::newRow("user page, every status item shown") << 0 << true;
}

void TestForms::mainFormFitsTheWindow()
{
    QFETCH(int, page);
    QFETCH(bool, allBars);

    QMainWindow w;
    Ui::MainWindow ui;
    ui.setupUi(&w);
    // The debug page is removed first, as the window does, so the page indices match the table.
    ui.tabWidget->removeTab(ui.tabWidget->indexOf(ui.tab_4));
    ui.tabWidget->setCurrentIndex(page);
    if (allBars) {
        // These three are the widgets the form starts hidden: the connect button, the link
        // indicator and the download dial.
        for (QWidget* x : {static_cast<QWidget*>(ui.pushButtonConnect),
                           static_cast<QWidget*>(ui.graphicsViewBT), static_cast<QWidget*>(ui.dial_FWDL_Progress)})
            x->show();
        ui.label_Version->setText(QStringLiteral("317-04-092 v2.14"));
        ui.label_Battery_Rx->setText(QStringLiteral("12.50"));
    }
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    // Nothing of the page may need more room than the window gives it.
    const QSize need = w.minimumSizeHint();
    QVERIFY2(need.width() <= 816 && need.height() <= 655,
             qPrintable(QStringLiteral("form needs %1 x %2").arg(need.width()).arg(need.height())));
    // The window must still be 816 x 655 after showing, proving the layout did not push the window
    // to grow.
    QCOMPARE(w.size(), QSize(816, 655));

    // Every visible widget lies inside the window.
    const QRect inside = w.rect();
    // Hidden widgets, unnamed ones and Qt's internal "qt_" children are skipped, so only the
    // form's own visible widgets are checked.
    for (QWidget* c : w.centralWidget()->findChildren<QWidget*>()) {
        if (!c->isVisible() || c->objectName().isEmpty() || c->objectName().startsWith(QLatin1String("qt_")))
            continue;
        // Each widget's rectangle is mapped into window coordinates, so it can be compared with
        // w.rect(). For example, a 100-pixel-wide label whose left edge maps to x = 750 would end
        // at 850, past the 816-pixel width, and fail.
        const QRect r(c->mapTo(&w, QPoint()), c->size());
        QVERIFY2(inside.contains(r), qPrintable(c->objectName()));
    }
}

// ---- settings dialog form ----------------------------------------------------

void TestForms::settingsWidgets_data()
{
    // These rows use the same column layout as the main form table, so checkWidget serves both.
    addWidgetColumns();
    struct Row {
        const char* name;
        const char* cls;
        QString text;
        bool enabled;
        bool hidden;
        const char* container;
    };
    const QString any = kAnyText;
    // Every row inside groupBoxSerialCom expects enabled false, because the group starts disabled
    // and isEnabledTo counts ancestors. groupBoxGeneral starts hidden, but its children are not
    // hidden themselves.
    const Row rows[] = {
        {"groupBoxSerialCom", "QGroupBox", "Serial Communication", false, false, ""},
        {"labelBaudrate", "QLabel", "Baudrate:", false, false, "groupBoxSerialCom"},
        {"comboBoxBaudrate", "QComboBox", any, false, false, "groupBoxSerialCom"},
        {"labelDatabits", "QLabel", "Databits:", false, false, "groupBoxSerialCom"},
        {"comboBoxDatabits", "QComboBox", any, false, false, "groupBoxSerialCom"},
        {"labelStopbits", "QLabel", "Stopbits:", false, false, "groupBoxSerialCom"},
        {"comboBoxStopbits", "QComboBox", any, false, false, "groupBoxSerialCom"},
        {"labelParity", "QLabel", "Parity:", false, false, "groupBoxSerialCom"},
        {"comboBoxParity", "QComboBox", any, false, false, "groupBoxSerialCom"},
        {"labelFlowcontrol", "QLabel", "Flow Control:", false, false, "groupBoxSerialCom"},
        {"comboBoxFlowControl", "QComboBox", any, false, false, "groupBoxSerialCom"},
        {"labelConnection", "QLabel", "Connection:", false, false, "groupBoxSerialCom"},
        {"comboBoxPortlist", "QComboBox", any, false, false, "groupBoxSerialCom"},
        {"checkBoxRemainConnected", "QCheckBox", "Keep Supervisor Level  if connection error", false, false,
         "groupBoxSerialCom"},
        {"buttonBox", "QDialogButtonBox", any, true, false, ""},
        {"groupBoxGeneral", "QGroupBox", any, true, true, ""},
        {"comboBoxLanguage", "QComboBox", any, true, false, "groupBoxGeneral"},
        {"checkBoxDemo", "QCheckBox", any, true, false, "groupBoxGeneral"},
        {"comboBoxSpeedUnits", "QComboBox", any, true, false, "groupBoxGeneral"},
        {"comboBoxFontSize", "QComboBox", any, true, false, "groupBoxGeneral"},
    };
    for (const Row& r : rows) {
        QTest::newRow(r.name) << QString::fromLatin1(r.cls) << r.text << r.enabled << r.hidden
                              << QString::fromLatin1(r.container);
    }
}

// Same check as mainWidgets, but rooted at the settings dialog.
void TestForms::settingsWidgets()
{
    QDialog d;
    Ui::SettingsDialog ui;
    ui.setupUi(&d);
    checkWidget(&d);
}

void TestForms::settingsDialogFrame()
{
    QDialog d;
    Ui::SettingsDialog ui;
    ui.setupUi(&d);

    QCOMPARE(d.objectName(), QStringLiteral("SettingsDialog"));
    QCOMPARE(d.size(), QSize(522, 388));
    // A window-modal dialog blocks input only to its parent window's hierarchy, not to the whole
    // application.
    QCOMPARE(d.windowModality(), Qt::WindowModal);
    QCOMPARE(d.windowTitle(), QStringLiteral("Settings Dialog"));

    // The box holds exactly two buttons, Save and Cancel, so no extra standard button can slip in.
    QCOMPARE(ui.buttonBox->buttons().size(), 2);
    QAbstractButton* save = ui.buttonBox->button(QDialogButtonBox::Save);
    QAbstractButton* cancel = ui.buttonBox->button(QDialogButtonBox::Cancel);
    QVERIFY(save && cancel);
    QCOMPARE(withoutMnemonic(save->text()), QStringLiteral("Save"));
    QCOMPARE(withoutMnemonic(cancel->text()), QStringLiteral("Cancel"));
    // The roles decide behaviour: AcceptRole triggers accept() and RejectRole triggers reject(),
    // which settingsButtonsCloseTheDialog relies on.
    QCOMPARE(ui.buttonBox->buttonRole(save), QDialogButtonBox::AcceptRole);
    QCOMPARE(ui.buttonBox->buttonRole(cancel), QDialogButtonBox::RejectRole);

    QStringList fontSizes;
    for (int i = 0; i < ui.comboBoxFontSize->count(); ++i)
        fontSizes << ui.comboBoxFontSize->itemText(i);
    // The font sizes and languages are compared in order, because the dialog stores a choice by
    // its index.
    QCOMPARE(fontSizes, (QStringList{"Small", "Normal", "Large"}));
    QStringList languages;
    for (int i = 0; i < ui.comboBoxLanguage->count(); ++i)
        languages << ui.comboBoxLanguage->itemText(i);
    QCOMPARE(languages, (QStringList{"Swedish", "English"}));
}

void TestForms::settingsGridOrder()
{
    QDialog d;
    Ui::SettingsDialog ui;
    ui.setupUi(&d);

    // qobject_cast yields null if the group's layout is not a grid, and the QVERIFY then stops
    // before grid is used.
    auto* grid = qobject_cast<QGridLayout*>(ui.groupBoxSerialCom->layout());
    QVERIFY(grid);
    const QList<QPair<QWidget*, QWidget*>> rows{
        {ui.labelBaudrate, ui.comboBoxBaudrate},     {ui.labelDatabits, ui.comboBoxDatabits},
        {ui.labelStopbits, ui.comboBoxStopbits},     {ui.labelParity, ui.comboBoxParity},
        {ui.labelFlowcontrol, ui.comboBoxFlowControl}, {ui.labelConnection, ui.comboBoxPortlist},
    };
    // Starting at -1 lets the first pair sit at row 0.
    int previousRow = -1;
    for (const auto& pair : rows) {
        // rs and cs receive the spans and are reused for both calls; only the row and column
        // matter.
        int labelRow, labelCol, comboRow, comboCol, rs, cs;
        grid->getItemPosition(grid->indexOf(pair.first), &labelRow, &labelCol, &rs, &cs);
        grid->getItemPosition(grid->indexOf(pair.second), &comboRow, &comboCol, &rs, &cs);
        QCOMPARE(labelCol, 0);
        QCOMPARE(comboCol, 1);
        QCOMPARE(labelRow, comboRow);
        // The rows must strictly increase in the listed order. For example, Baudrate at row 0 and
        // Databits at row 1 pass, while Databits at row 0 after Baudrate at row 0 fails.
        QVERIFY2(labelRow > previousRow, qPrintable(pair.first->objectName()));
        previousRow = labelRow;
    }
}

void TestForms::settingsButtonsCloseTheDialog_data()
{
    // The enums are stored as plain ints, so no enum metatype has to be registered for the table.
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("result");
    QTest::newRow("Save accepts") << int(QDialogButtonBox::Save) << int(QDialog::Accepted);
    QTest::newRow("Cancel rejects") << int(QDialogButtonBox::Cancel) << int(QDialog::Rejected);
}

void TestForms::settingsButtonsCloseTheDialog()
{
    QFETCH(int, button);
    QFETCH(int, result);

    QDialog d;
    Ui::SettingsDialog ui;
    ui.setupUi(&d);
    // The dialog only enables the group when the port may be changed; the buttons work regardless.
    d.setResult(-1);
    // The dialog is shown so the click reaches a visible button, and so closing it can be seen as
    // it becomes invisible.
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // The int from the table is converted back to the standard button enum to look up the button.
    QAbstractButton* b = ui.buttonBox->button(QDialogButtonBox::StandardButton(button));
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(d.result(), result);
    // accept() and reject() both hide the dialog, so it must no longer be visible.
    QVERIFY(!d.isVisible());
}

// ---- compiled-in pictures ----------------------------------------------------

void TestForms::resourcePictures_data()
{
    // minSide is the smallest allowed width or height for each picture.
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("minSide");
    // The product pictures need a side of at least 100, the lamps 32, the icons 24, the disc 16
    // and the application icon 128.
    for (const char* p : {":/main/LM44.png", ":/main/LM31.png"})
        QTest::newRow(p) << QString::fromLatin1(p) << 100;
    for (const char* p : {":/main/grey.png", ":/main/yellow.png", ":/main/green.png", ":/main/red.png"})
        QTest::newRow(p) << QString::fromLatin1(p) << 32;
    for (const char* p : {":/icons/Create.png", ":/icons/Danger.png", ":/icons/OK.png", ":/icons/No.png"})
        QTest::newRow(p) << QString::fromLatin1(p) << 24;
    QTest::newRow(":/icons/disc.ico") << QStringLiteral(":/icons/disc.ico") << 16;
    QTest::newRow(":/icons/quorvel.png") << QStringLiteral(":/icons/quorvel.png") << 128;
}

void TestForms::resourcePictures()
{
    QFETCH(QString, path);
    QFETCH(int, minSide);

    // QImage loads from the compiled-in resources registered in initTestCase.
    const QImage image(path);
    QVERIFY2(!image.isNull(), qPrintable(path));
    // The smaller side is compared, so a 100 x 80 product picture fails its minimum of 100.
    QVERIFY(qMin(image.width(), image.height()) >= minSide);
    // An alpha channel is required first so the corner check below can find a transparent pixel.
    QVERIFY(image.hasAlphaChannel());
    // Drawn on a transparent ground, so the style sheets can lay them on any background.
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    // The same path must also load as an icon, since the form uses some of these pictures as
    // icons.
    QVERIFY(!QIcon(path).isNull());
}

// Each target hue is given in degrees on the 0 to 359 scale used by QColor's HSV functions.
void TestForms::resultLampColours_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("hue"); // -1: no colour (grey)
    QTest::newRow("grey") << QStringLiteral(":/main/grey.png") << -1;
    QTest::newRow("yellow") << QStringLiteral(":/main/yellow.png") << 50;
    QTest::newRow("green") << QStringLiteral(":/main/green.png") << 125;
    QTest::newRow("red") << QStringLiteral(":/main/red.png") << 5;
}

void TestForms::resultLampColours()
{
    // The lamps must show the colour their names promise: a swapped file would report a
    // failed download in green.
    QFETCH(QString, path);
    QFETCH(int, hue);

    const QImage image(path);
    QVERIFY(!image.isNull());
    // The sample is taken at the horizontal middle, two thirds of the way down. For a 32 x 32 lamp
    // that is pixel (16, 21).
    const QColor c = image.pixelColor(image.width() / 2, image.height() * 2 / 3);
    // The sampled pixel must be fully opaque, so it lies on the lamp itself and not on the
    // transparent ground.
    QCOMPARE(c.alpha(), 255);
    if (hue < 0) {
        // Saturation runs from 0 to 255, so below 40 the colour is close to grey.
        QVERIFY2(c.hsvSaturation() < 40, qPrintable(c.name()));
    } else {
        // A high saturation also keeps hsvHue meaningful, since it is -1 for achromatic colours.
        QVERIFY2(c.hsvSaturation() > 120, qPrintable(c.name()));
        // The hue distance wraps around the colour circle. For red with a target of 5 and a
        // measured hue of 355, d is 350 and then min(350, 10) = 10, which passes the 25-degree
        // limit.
        int d = qAbs(c.hsvHue() - hue);
        d = qMin(d, 360 - d);
        QVERIFY2(d < 25, qPrintable(QStringLiteral("%1 hue %2").arg(c.name()).arg(c.hsvHue())));
    }
}

// This check looks in the source tree, not the resources, for the scalable icon.
void TestForms::applicationIconSourceKept()
{
    // The package installs the scalable icon; the rendered one is compiled in.
    const QString source = qEnvironmentVariable("QUORVEL_SOURCE_DIR");
    // The test run must set this environment variable to the source directory; an unset variable
    // fails here, before any path is built.
    QVERIFY(!source.isEmpty());
    // The scalable source must exist at this fixed path under the source directory.
    QVERIFY(QFileInfo::exists(source + QStringLiteral("/resources/art/quorvel.svg")));
}

// QTEST_MAIN creates the application object the widgets need, then runs every slot of TestForms.
QTEST_MAIN(TestForms)
#include "test_forms.moc"
