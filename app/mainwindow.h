#ifndef MAINWINDOW_H
#define MAINWINDOW_H

// The single window of the tool. It owns every long-lived object; its
// behaviour is spread over the units of console/, firmware/ and settings/.

#include "console/calibration.h"
#include "console/snapshotfile.h"
#include "console/statusrecord.h"
#include "console/statusrecording.h"
#include "firmware/firmwaretransaction.h"
#include "link/msgtypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QMainWindow>
#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <QTranslator>

#include <functional>
#include <memory>

class ElidedLabelText;
class fwdlthread;
class GuiUpdateThread;
struct ProductKit;
class libusbinterface;
class MySlider;
class OfflinePeer;
class PlotWindow;
class QTimer;
class SessionLog;
class SettingsManager;
class StatusBars;
class SteadyLabels;
class VCom;
class VComManagerThread;
class WindowUnitLink;

namespace Ui {
class MainWindow;
}

enum run_state_t : int { RUN_STATE_IDLE = 0 };

// Native messages that mark the start and end of a user move or resize.
constexpr unsigned int WM_ENTERSIZEMOVE_ID = 0x0231;
constexpr unsigned int WM_EXITSIZEMOVE_ID = 0x0232;

// The shape of a native window message as the platform hands it to nativeEvent
// (event type "windows_generic_MSG"); only the message number is read.
struct NativeWindowMessage {
    void* hwnd;
    unsigned int message;
    quintptr wParam;
    qintptr lParam;
    unsigned long time;
    long ptX;
    long ptY;
};

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    using MySlider = ::MySlider;

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Read access for tests and for the pages' own units.
    Ui::MainWindow* form() const { return ui; }
    SessionLog* sessionLog() const { return pLog; }
    SettingsManager* settings() const { return pSettings; }
    bool moveHoldActive() const { return pTimerHold; }
    VCom* serialChannel() const { return pVirtualPort; }
    libusbinterface* usbChannel() const { return pLibUsbPort; }
    VComManagerThread* manager() const { return pVComMan; }
    GuiUpdateThread* refreshThread() const { return pGuiUpdate; }
    OfflinePeer* offlinePeer() const { return pOfflinePeer; }
    QTimer* replyTimer() const { return pTimer; }
    QTimer* connectTimer() const { return pConnectTimer; }
    StatusBars* statusBars() const { return bars.get(); }
    int LinkState() const { return linkState; }
    bool IsConnected() const { return isConnected; }
    const param_t& DeviceParams() const { return device_params; }
    const param_t& PendingParams() const { return pending_params; }
    int ParamWritesPending() const { return param_writes_pending; }
    // The catalogue installed at start-up (empty when none could be loaded).
    const QTranslator& LanguageTranslator() const { return translator; }
    QString FirmwareVersionText() const;

    // Window-move handler: a user move or resize holds the reply watchdog.
    bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;

protected:
    void showEvent(QShowEvent* event) override;
    // Closing while dfu-util writes to the unit asks first.
    void closeEvent(QCloseEvent* event) override;

signals:
    void sig_RxMessage(MsgU_t msg, int src);
    void sig_DeviceStatusCode(int code);
    void sig_CommRunning(bool status);
    void sig_UpdateOffline(bool offline);
    void sig_SettingsChanged();
    void sig_PID_Update(QList<int> PID_updatelist, param_t params);
    void sigSendMessage(MsgD_t msg);
    void sig_ParamState(int state);
    void sig_InvalidValuesReceived();
    void sig_InvalidValuesNotSent();
    void sig_ValidValuesSent();
    void sig_connected(bool state);
    void sig_pTimerExpired();
    void sig_DeviceStatusUpdate();
    void sig_TryConnect();
    void sig_buttonConnectClicked();
    void sig_PID_Save();
    void sig_DialogOpened(int status);
    void sig_BootLoaderModeDetected();
    void sig_Bootloadermode();
    void sig_Download(int state);
    void sig_Wait(bool wait);
    void sig_PID_Force_Update(QList<int> PID_updatelist, param_t params);
    void sig_Download_Firmware();
    void sig_Update_AlarmText(bool show, QString txt);
    void sig_MsgFinished(int source);
    void sig_InsertKey();
    void sig_state_change(run_state_t new_state);
    void sig_calib_state_change(calib_state_t new_state);

public slots:
    // Window frame
    void procUP();
    void procPP();
    void procPC();
    void procDS();
    void procLog(QString txt, int line, QString file);
    void procChangeSettings(bool checked);

    // Connection control
    void procPushButtonConnect();
    void procStartConnectTimer();
    void procTimerConnect();
    bool procConnect();
    void procConnected(bool state);
    void procConnectButtonTimer();
    void procStartTimer(bool start, int time);
    void procTimer();
    void procSignalStatus(QString status, QDateTime dt, bool line_error, int line_error_value);
    void procSetTimerStatus(int status);
    void procEnumerationChanged(QStringList portlist);
    void procDestroyedVirtualPort();
    void procDestroyedLibUsbPort();
    void procDestroyedGuiUpdate();
    void procDeviceStatusCode(int code);
    void procpTimerExpired();
    void procVComManTerminateError();
    void procVComManError();
    void procMsgLog(int direction, int id, int cnt);
    void procPortLost();

    // Incoming dispatch and the request path
    void procNewRxMessage(MsgU_t msg);
    void procServiceMessage(MsgD_t msg);
    void procNewRxMessageASCII(QByteArray data);
    void updateDebugTab(int count);

    // Parameter pages
    void procPIDUpdate(QList<int> PID_updatelist, param_t params);
    void procPIDForceUpdate(QList<int> PID_updatelist, param_t params);
    void procPIDSave();
    void procUserApply();
    void procProtectedApply();
    void procSave();
    void procCancel();
    void procEditProtected(QString txt);
    void procEditExternalLens(int index);
    void procDirectionChanged();
    void procEditEncoderType(QModelIndex index);
    void procEditProductKit(QModelIndex index);
    void procEditMotorManufacturer(int index);
    void procMcFocusClicked();
    void procMcIrisClicked();
    void procMcZoomClicked();
    void procUseBuzzer();

    // Knob calibration and supervisor access
    void procCalib();
    void procTabChanged(int index);

    // Firmware update: the window shows what the transaction reports and
    // answers its questions.
    void procDLFW();
    void procStartDownloading();
    void procDownloading(int state);
    void procFWDLTimer();
    void procFirmwarePhase(FirmwareTransaction::Phase phase);
    void procFirmwareLamp(FirmwareTransaction::Lamp lamp);
    void procFirmwareStatus(const QString& text, const QString& detail);
    void procFirmwareQuestion(FirmwareTransaction::Question question, const QString& detail);
    void procFirmwareFinished(FirmwareTransaction::Outcome outcome, const QString& message);

public:
    void UpdateStatusData();
    void UpdateParamData();
    void FillMotorManufacturers(bool digital);
    void EnableParamEditing(bool on);
    bool TabsLocked() const { return tabs_locked; }
    bool EditPending() const { return edit_pending; }
    bool ProtectedUnlocked() const { return protected_unlocked; }
    bool SoftwareUnlocked() const { return software_unlocked; }
    const KnobCalibration& Calibration() const { return calibration; }
    // Asks for a password unless already unlocked; true when access is granted.
    static bool AskPassword(bool alreadyUnlocked, bool (*check)(const QString&));

    // Firmware update: how the image is chosen (a file dialog unless a test
    // says otherwise) and the worker's waits.
    using FirmwareFileChooser = std::function<QString(QWidget* parent)>;
    void SetFirmwareFileChooser(FirmwareFileChooser chooser) { chooseFirmwareFile = std::move(chooser); }
    void SetFirmwareTimings(int pollMs, int settleMs, int limitMs);
    // How long the procedure waits for a parameter image before the download,
    // for the unit's port after it, and for the unit's replies once connected.
    void SetFirmwareWaits(int snapshotMs, int returnMs, int replyMs);
    bool DownloadInProgress() const { return downloadInProgress; }
    using FirmwarePhase = FirmwareTransaction::Phase;
    FirmwarePhase CurrentFirmwarePhase() const { return pFirmware->phase(); }
    FirmwareTransaction* Firmware() const { return pFirmware; }
    // The snapshot file written for the running or last procedure.
    QString FirmwareSnapshotFile() const { return pFirmware->snapshotFile(); }
    fwdlthread* FirmwareWorker() const { return pFirmware->worker(); }
    QTimer* firmwareStartTimer() const { return pStartDownloadTimer; }
    QTimer* firmwareProgressTimer() const { return pFwdlTimer; }

private:
    void InitLanguage();
    void SetUpMenus();
    void SetUpStatusPanel();
    void CreateSerialChannel();
    void CreateUsbChannel();
    void CreateGuiUpdate();
    void CreateTimers();
    void CreateManager();
    void EnsureBoundToSelectedChannel();
    void StopManager();
    void StopGuiUpdate();
    QString PortType() const;
    bool ConnectSerial();
    bool ConnectUsb();
    void SerialConnectedActions();
    void SerialDisconnectedActions();
    void UsbConnectedActions();
    void TakeLinkDown(bool serial);
    void ShowLinkState(bool connected);
    void SetIndicator(const QString& styleSheet);
    void Enter(const QString& text, int line);
    void Report(const QString& text, int line);
    void ShowFirmwareVersion();
    void ConnectPageWidgets();
    void MarkUserEdit();
    void MarkProtectedEdit();
    bool UpdateSelectedKit(int manufacturerRow, int encoderRow);
    void ShowSelectedKit(const ProductKit& kit);
    void SendMotorTypeNow();
    bool ApplyUserValues();
    bool ApplyProtectedValues();
    void SetPageTabTitles(bool locked);
    void ShowCalibrationButtons();
    void ShowActiveMotor();
    void ShowExternalLensChoice();
    void RestoreEditWidgets();
    void SetUpFirmwarePage();
    void SetDownloadControlsEnabled(bool enabled);
    void LockPagesForFirmware(bool locked);
    void TakeUnitOffline();
    friend class WindowUnitLink;

    Ui::MainWindow* ui = nullptr;
    QTranslator translator;
    SessionLog* pLog = nullptr;
    SettingsManager* pSettings = nullptr;

    // Channels, threads and timers (connection control)
    VCom* pVirtualPort = nullptr;
    libusbinterface* pLibUsbPort = nullptr;
    GuiUpdateThread* pGuiUpdate = nullptr;
    VComManagerThread* pVComMan = nullptr;
    OfflinePeer* pOfflinePeer = nullptr;
    QTimer* pTimer = nullptr;
    QTimer* pConnectTimer = nullptr;
    QTimer* pConnectButtonTimer = nullptr;
    int linkState = 1;
    bool isConnected = false;
    bool pTimerHold = false;
    bool downloadInProgress = false;

    // Dispatch
    bool firstParamReport = true;
    int32_t versionRecord[8] = {};
    StatusRecord statusRecord;
    param_t device_params = {};
    param_t pending_params = {};
    int param_writes_pending = 0;

    // Status panel
    std::unique_ptr<StatusBars> bars;
    SteadyLabels* statusLabels = nullptr;  // the panel's live numbers
    bool motor_connected = false;
    bool edit_pending = false;
    int updateCounter = 0;
    bool heartbeat = false;
    uint8_t debugFrame[256] = {};

    // Live plot: the status history, fed with every status record, and its
    // window, made at the first click of the panel's plot button.
public:
    const StatusRecorder& StatusHistoryRecorder() const { return *statusRecorder; }
    PlotWindow* LivePlotWindow() const { return plotWindow; }
    void OpenPlotWindow();
private:
    void SetUpLivePlot();
    void FeedLivePlot();
    std::unique_ptr<StatusRecorder> statusRecorder = std::make_unique<StatusRecorder>();
    PlotWindow* plotWindow = nullptr;
    QElapsedTimer statusClock;

    // Parameter pages
    QList<int> pid_updatelist;
    bool mc_edited = false;
    int forced_refresh_count = 0;
    bool tabs_locked = false;

    // Knob calibration
    KnobCalibration calibration;

    // Supervisor access
    bool protected_unlocked = false;
    bool software_unlocked = false;

    // Firmware update: the transaction runs the procedure over the window's
    // link; the window locks its pages, shows the lamp and the dial and asks.
    std::unique_ptr<WindowUnitLink> firmwareLink;
    FirmwareTransaction* pFirmware = nullptr;
    QTimer* pStartDownloadTimer = nullptr;  // the transaction's: polling held before the image is chosen
    QTimer* pFwdlTimer = nullptr;
    QString firmwareFileName;
    bool downloadControlsLocked = false;
    bool pageButtonsBeforeDownload[4] = {};
    FirmwareFileChooser chooseFirmwareFile;
    bool closeAfterDownload = false;

    // The title as the form gives it: the form's texts stay untranslated.
    QString formTitle;
    // The controller's firmware version, whole; label_Version may show it cut.
    ElidedLabelText* versionText = nullptr;
};

#endif
