#ifndef FIRMWARESOAK_H
#define FIRMWARESOAK_H

// Whole firmware transactions of the real window procedure, in this process,
// against the simulated unit and its boot loader (the real dfu-util through
// the stand-in), with the boot loader's faults cycling. Every modal box is
// answered by its object name; every wait is bounded.

#include "firmwarecycle.h"
#include "sim/bootloader/bootloaderswitch.h"
#include "windowfixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

struct FirmwareSoakOptions {
    int transactions = 50;
    QString workDir;        // prepared by the caller; the process already runs in workDir/work
    QString stateFolder;    // the boot loader's state folder (QUORVEL_DFU_STATE)
    int settleMs = 1500;    // the window's wait for the boot loader to appear
    int snapshotMs = 8000;  // for the parameter image before the download
    int returnMs = 20000;   // for the unit's port after it
    int replyMs = 20000;    // for the unit's replies once back, and for the restore
    int transactionLimitMs = 300000;
    bool verbose = false;
};

class FirmwareSoak : public QObject
{
    Q_OBJECT
public:
    explicit FirmwareSoak(const FirmwareSoakOptions& options);
    ~FirmwareSoak() override;
    int run();

private:
    struct Seen {
        int confirm = 0, noBackup = 0, result = 0, restore = 0, restored = 0, other = 0;
        bool restoredVerifiedText = false;
        QStringList otherTexts;
    };

    bool waitUntil(const std::function<bool()>& condition, int ms);
    void answerModal();
    bool prepareUnit(int index, SoakTransaction* t);
    bool runTransaction(int index, SoakTransaction* t);
    void note(const QString& text);

    FirmwareSoakOptions opt;
    QByteArray payload;  // the image without its DFU suffix, as the boot loader keeps it
    SimulatedUnit unit;
    BootLoaderSwitch bootLoader;
    std::unique_ptr<MainWindow> window;
    QTimer answerTimer;
    QPointer<QWidget> lastAnswered;
    Seen seen;
    param_t customer{};
    int flashedSignals = 0;
    QElapsedTimer clock;
    QString hang;
    QFile events;
};

#endif
