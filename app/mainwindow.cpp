/*
 * Builds and tears down the main window. The constructor opens the session log first, then sets up
 * the form, settings, page wiring, status panel, language, channels, offline peer, refresh thread,
 * timers, menus and manager, and finally starts the connect-button timer. The destructor stops the
 * threads before the objects they use, deletes the firmware transaction before its link, and
 * writes the session's last records before the log goes. The remaining methods switch pages, hold
 * the refresh loop, reply watchdog and manager while a native move or resize lasts, and forward
 * log entries to the session log.
 */
#include "app/mainwindow.h"

#include "app/sessionlog.h"
#include "app/startup.h"
#include "console/guiupdatethread.h"
#include "console/plotwindow.h"
#include "firmware/windowunitlink.h"
#include "link/libusbinterface.h"
#include "link/vcom.h"
#include "protocol/vcommanagerthread.h"
#include "settings/settingsmanager.h"
#include "sim/offlinepeer.h"
#include "ui_mainwindow.h"
#include "widgets/elidedlabeltext.h"
#include "widgets/steadylabels.h"
#include "widgets/statusbars.h"

#include <QAction>
#include <QFont>
#include <QMenuBar>
#include <QShowEvent>
#include <QTimer>
#include <QtDebug>

// QStringLiteral needs a literal, so only fixed texts can pass through here. The text goes through
// pLog, so the macro only works while the log exists.
#define WINDOW_LOG(text) SESSION_LOG(pLog, QStringLiteral(text))

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), ui(new Ui::MainWindow)
{
    // Opened before anything else so every later step can log, and deleted last in the destructor.
    pLog = new SessionLog(QStringLiteral("logg.txt"));
    WINDOW_LOG("SESSION STARTED");
    firstParamReport = true;

    ui->setupUi(this);
    formTitle = windowTitle();
    versionText = new ElidedLabelText(ui->label_Version);

    pSettings = new SettingsManager(this);

    connect(ui->pushButtonUP, &QPushButton::clicked, this, &MainWindow::procUP);
    connect(ui->pushButtonPP, &QPushButton::clicked, this, &MainWindow::procPP);
    connect(ui->pushButtonPC, &QPushButton::clicked, this, &MainWindow::procPC);
    connect(ui->pushButtonDS, &QPushButton::clicked, this, &MainWindow::procDS);
    connect(this, &MainWindow::sig_DeviceStatusCode, this, &MainWindow::procDeviceStatusCode);
    connect(this, &MainWindow::sig_buttonConnectClicked, this, &MainWindow::procStartConnectTimer);
    connect(this, &MainWindow::sig_connected, this, &MainWindow::procConnected);
    connect(this, &MainWindow::sig_DialogOpened, this, &MainWindow::procSetTimerStatus);
    connect(ui->pushButtonConnect, &QPushButton::clicked, this, &MainWindow::procPushButtonConnect);
    connect(this, &MainWindow::sigSendMessage, this, &MainWindow::procServiceMessage);
    connect(this, &MainWindow::sig_PID_Update, this, &MainWindow::procPIDUpdate);
    connect(this, &MainWindow::sig_PID_Force_Update, this, &MainWindow::procPIDForceUpdate);
    connect(this, &MainWindow::sig_PID_Save, this, &MainWindow::procPIDSave);
    ConnectPageWidgets();
    SetUpFirmwarePage();

    ui->graphicsViewConnection_overlayed->hide();
    ui->graphicsViewBT->hide();
    ui->pushButtonConnect->hide();
    ui->label_BTQual->hide();
    ui->labelBTQuality->hide();
    ui->label_10->hide();
    ui->label_Source->hide();
    ui->label_Counter->hide();
    SetUpStatusPanel();
    ui->graphicsViewConnection->setStyleSheet(QStringLiteral("background-color: rgb(255, 0, 0);"));

    InitLanguage();
    SetUpLivePlot();  // its tool tip in the chosen language

    CreateSerialChannel();
    CreateUsbChannel();
    pOfflinePeer = new OfflinePeer(pSettings, this);
    // The offline peer's replies are injected into the serial channel as if received from it, so
    // CreateSerialChannel must run before this connect.
    connect(pOfflinePeer, &OfflinePeer::sig_ReplyBytes, pVirtualPort, &VCom::InjectReceived);
    CreateGuiUpdate();
    CreateTimers();

    SetUpMenus();
    WINDOW_LOG("Menu initialised");

    ui->tabWidget->setCurrentIndex(0);
    ui->tabWidget->setStyleSheet(QStringLiteral("border-width: 1px"));

    // indexOf returns -1 when tab_4 is not in the widget, and the check then leaves the tabs as
    // they are.
    const int debugTab = ui->tabWidget->indexOf(ui->tab_4);
    if (debugTab >= 0)
        ui->tabWidget->removeTab(debugTab);

    linkState = 1;
    isConnected = false;
    ShowLinkState(false);
    // The start is skipped when the thread already runs, so it is never started twice.
    if (!pGuiUpdate->isRunning())
        pGuiUpdate->start();
    CreateManager();

    pTimerHold = false;
    isConnected = false;
    downloadInProgress = false;
    // The connect-button timer starts last, with a 2000 ms interval, once the channels, threads
    // and manager exist.
    pConnectButtonTimer->start(2000);
}

MainWindow::~MainWindow()
{
    // The threads end before anything they use goes; they are deleted here,
    // not by the base class, so their reports still reach an open log.
    StopManager();
    StopGuiUpdate();
    // Stops a running dfu-util and waits for its worker.
    delete pFirmware;
    pFirmware = nullptr;
    // The transaction runs over this link, so the link is reset only after the transaction is
    // deleted.
    firmwareLink.reset();
    delete pVComMan;
    pVComMan = nullptr;
    delete pGuiUpdate;
    pGuiUpdate = nullptr;

    delete ui;
    ui = nullptr;

    delete pOfflinePeer;
    pOfflinePeer = nullptr;
    delete pVirtualPort;
    pVirtualPort = nullptr;
    delete pLibUsbPort;
    pLibUsbPort = nullptr;

    pTimer->stop();
    delete pTimer;
    pTimer = nullptr;

    delete pSettings;
    pSettings = nullptr;

    bars.reset();
    delete plotWindow;  // before the history it shows
    plotWindow = nullptr;

    // Counts of repeats still open belong to the session: before its last record.
    pLog->flushRepeats();
    WINDOW_LOG("SESSION CLOSED");
    delete pLog;
    // Nulled so that a later procLog call finds no log and writes nothing.
    pLog = nullptr;
}

void MainWindow::SetUpStatusPanel()
{
    // The bars are owned by the unique_ptr and drawn into widgetPositions. The labels helper is
    // parented to the window.
    bars = std::make_unique<StatusBars>(ui->widgetPositions);
    SetUpPotKnob(ui->Pot_Knob);
    statusLabels = new SteadyLabels(this);
    for (QLabel* label : {ui->label_Speed, ui->label_Current, ui->label_Battery_Rx, ui->label_Battery_Tx, ui->label_Pot})
        statusLabels->add(label);
    // The live numbers fill their own plain background, so a new number
    // repaints the label alone and not the frames and window behind it.
    for (QLabel* label : {ui->label_Speed, ui->label_Current, ui->label_Battery_Rx, ui->label_Battery_Tx})
        label->setAutoFillBackground(true);
    // The link square and its heartbeat mark are plain colour from edge to
    // edge; filling their own background, a blink repaints the two of them
    // and nothing behind.
    for (QWidget* square : {ui->graphicsViewConnection, ui->graphicsViewConnection_overlayed})
        square->setAutoFillBackground(true);
}

void MainWindow::SetUpMenus()
{
    connect(ui->actionSettings, &QAction::triggered, this, &MainWindow::procChangeSettings);
    delete ui->menuArkiv;
    ui->menuArkiv = nullptr;
    delete ui->actionPurge_Logs;
    ui->actionPurge_Logs = nullptr;
    ui->actionSettings->setText(tr("GUI Settings"));
    ui->menuOptions->setTitle(tr("Options"));
}

void MainWindow::showEvent(QShowEvent* event)
{
    // The format appends a space and an empty string, so the label reads the version followed by
    // one space.
    ui->label_GUI_Version->setText(QString::asprintf("%s %s", kGuiVersion, ""));
    QFont potFont = ui->label_Pot->font();
    potFont.setPointSize(28);
    ui->label_Pot->setFont(potFont);
    QMainWindow::showEvent(event);
}

bool MainWindow::nativeEvent(const QByteArray& eventType, void* message, long* result)
{
    // Only native messages of this event type with a non-null payload are read. Every other event
    // passes straight to the base class.
    if (eventType == "windows_generic_MSG" && message) {
        const auto* msg = static_cast<const NativeWindowMessage*>(message);
        // Entering a move disables the refresh loop, sets the hold flag read by the reply
        // watchdog, and pauses the manager. The matching exit message undoes all three.
        if (msg->message == WM_ENTERSIZEMOVE_ID) {
            pGuiUpdate->EnableLoop(false);
            qDebug() << "WM_ENTERSIZEMOVE";
            pTimerHold = true;
            pVComMan->Pause(true);
        } else if (msg->message == WM_EXITSIZEMOVE_ID) {
            pGuiUpdate->EnableLoop(true);
            qDebug() << "WM_EXITSIZEMOVE";
            pTimerHold = false;
            pVComMan->Pause(false);
        }
    }
    // Never consumed: the framework always goes on with the message.
    return QMainWindow::nativeEvent(eventType, message, result);
}

void MainWindow::procUP()
{
    ui->tabWidget->setCurrentIndex(0);
}

void MainWindow::procPP()
{
    ui->tabWidget->setCurrentIndex(1);
}

void MainWindow::procPC()
{
    ui->tabWidget->setCurrentIndex(2);
}

void MainWindow::procDS()
{
    ui->tabWidget->setCurrentIndex(3);
}

void MainWindow::procLog(QString txt, int line, QString file)
{
    // Entries that arrive while no session log exists are dropped without error.
    if (pLog)
        pLog->logEntry(txt, line, file);
}
