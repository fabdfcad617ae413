// Incoming dispatch: every accepted reply arrives here in the GUI thread; and
// the window's single road for requests to the controller.
#include "app/mainwindow.h"
#include "console/guiupdatethread.h"
#include "console/parametertable.h"
#include "console/versiontext.h"
#include "protocol/vcommanagerthread.h"
#include "ui_mainwindow.h"
#include "widgets/elidedlabeltext.h"

#include <QtDebug>
#include <algorithm>

namespace {

// Payload bytes a reply actually carried; the rest of a record stays zero.
int payloadBytes(const MsgU_t& msg)
{
    // msg.length counts the frame header as well. The clamp turns a length shorter than the header
    // into 0 and caps an overlong one at the payload size, so callers never index past the record.
    return std::clamp(int(msg.length) - FRAME_HEADER_SIZE, 0, MSGU_PAYLOAD_SIZE);
}

} // namespace

void MainWindow::procNewRxMessage(MsgU_t msg)
{
    switch (msg.type) {
    case ID_VERSION:
        copyVersionRecord(versionRecord, msg);
        ShowFirmwareVersion();
        break;
    case ID_PARAM: {
        // An empty payload reads as kind 0, which matches none of the kinds tested below. Only the
        // first-report bookkeeping then runs.
        const uint8_t kind = payloadBytes(msg) > 0 ? msg.payload[0] : 0;
        // The first parameter report switches on the GUI refresh loop whatever its kind. Only a
        // kind-2 report also seeds both the pending and the device image.
        if (firstParamReport) {
            pGuiUpdate->EnableLoop(true);
            firstParamReport = false;
            if (kind == 2) {
                pending_params = parameterImageOf(msg);
                device_params = parameterImageOf(msg);
                qDebug("Received Motortype From Device; %i", int(msg.payload[PB_MOTOR_MANUF]));
                qDebug("Copied to device_params; %i", int(device_params.bytes[PB_MOTOR_MANUF]));
                UpdateParamData();
            }
        } else if (kind == 2) {
            device_params = parameterImageOf(msg);
            UpdateParamData();
        } else if (kind & 4) {
            // Kind bit 4 acknowledges one queued write. When the count reaches zero, a fresh read
            // is requested and the counter is parked at -1. Further acknowledgements then change
            // nothing until a new count is set.
            if (param_writes_pending > 0)
                --param_writes_pending;
            if (param_writes_pending == 0) {
                emit sigSendMessage(makeParamRead());
                param_writes_pending = -1;
            }
        }
        break;
    }
    case ID_STATUS:
        statusRecord = StatusRecord::fromMessage(msg);
        UpdateStatusData();
        FeedLivePlot();
        break;
    default:
        break;
    }
    // Every reply, of any type, is forwarded after the window's own handling, with 0 as the extra
    // argument.
    emit sig_RxMessage(msg, 0);
    emit sig_MsgFinished(0);
}

void MainWindow::ShowFirmwareVersion()
{
    versionText->setText(firmwareVersionText(versionRecord));
}

QString MainWindow::FirmwareVersionText() const
{
    return versionText->text();
}

void MainWindow::procServiceMessage(MsgD_t msg)
{
    // Service requests are not handled here; they go straight into the communication manager's
    // queue.
    pVComMan->QueueMessage(msg);
}

void MainWindow::procNewRxMessageASCII(QByteArray data)
{
    Q_UNUSED(data);
}

void MainWindow::procPIDUpdate(QList<int> PID_updatelist, param_t params)
{
    pVComMan->SendParamsToDevice(PID_updatelist, params);
    qDebug() << "Sent params";
}

void MainWindow::procPIDForceUpdate(QList<int> PID_updatelist, param_t params)
{
    pVComMan->ForceParamsToDevice(PID_updatelist, params);
    qDebug() << "Sent params";
}

void MainWindow::procPIDSave()
{
    pVComMan->RequestParams();
}
