/*
 * Adapts the firmware transaction's FirmwareUnitLink calls to a MainWindow by forwarding each one
 * to the window's members. Queries return the window's connection flag, parameter image, status
 * record and version text. Requests go to the window's VCom manager or out as the window's
 * signals. writeParams sets the window's pending count and image before emitting the update, and
 * writesAcknowledged reads that same count back, so a write must come before its acknowledgement
 * is polled.
 */
#include "firmware/windowunitlink.h"

#include "app/mainwindow.h"
#include "link/libusbinterface.h"
#include "protocol/vcommanagerthread.h"
#include "settings/settingsmanager.h"
#include "ui_mainwindow.h"

#include <QFileInfo>

namespace {

// The configured port's device node, whether a full path or a bare name.
bool portNodeExists(const QString& name)
{
    if (name.isEmpty())
        return false;
    // A bare name such as ttyACM0 is looked up as /dev/ttyACM0; without the empty check an empty
    // setting would test /dev/ itself.
    return QFileInfo::exists(name.startsWith(QLatin1Char('/')) ? name : QStringLiteral("/dev/") + name);
}

}  // namespace

bool WindowUnitLink::isConnected() const
{
    return w->isConnected;
}

param_t WindowUnitLink::deviceParams() const
{
    return w->device_params;
}

StatusRecord WindowUnitLink::statusRecord() const
{
    return w->statusRecord;
}

QString WindowUnitLink::firmwareVersionText() const
{
    return w->FirmwareVersionText();
}

void WindowUnitLink::requestParams()
{
    w->pVComMan->RequestParams();
}

int WindowUnitLink::dropQueuedWrites()
{
    return w->pVComMan->DropQueuedWrites();
}

void WindowUnitLink::holdPolling(bool hold)
{
    emit w->sig_DialogOpened(hold ? 1 : 0);
}

void WindowUnitLink::sendBootLoaderCommand()
{
    emit w->sigSendMessage(makeMsgD(ID_STM_PROG));
}

// From now on each watchdog tick tells the worker the unit has left.
void WindowUnitLink::downloadStarted()
{
    emit w->sig_Download(1);
}

void WindowUnitLink::downloadEnded()
{
    w->downloadInProgress = false;
}

void WindowUnitLink::writeParams(const QList<int>& ids, const param_t& params)
{
    w->param_writes_pending = ids.size();
    w->pending_params = params;
    emit w->sig_PID_Update(ids, params);
}

// The dispatch reads the image again after the last acknowledgement.
bool WindowUnitLink::writesAcknowledged() const
{
    return w->param_writes_pending < 0;
}

void WindowUnitLink::takeOffline()
{
    w->TakeUnitOffline();
}

bool WindowUnitLink::reconnect()
{
    const QString port = w->pSettings->GetValue(QStringLiteral("VCom"), QStringLiteral("Connection"), QString());
    // In offline mode the port check is skipped; otherwise procConnect is tried only when the node
    // exists, and success also needs isConnected to be set afterwards.
    return (w->pSettings->IsOffline() || portNodeExists(port)) && w->procConnect() && w->isConnected;
}

void WindowUnitLink::leaveDown()
{
    w->TakeUnitOffline();
    // Unlike takeOffline, this also closes the USB port and shows the Connect button again.
    w->pLibUsbPort->Close();
    w->ui->pushButtonConnect->show();
}
