#ifndef WINDOWUNITLINK_H
#define WINDOWUNITLINK_H

// The window's link as the firmware transaction sees it: the window's
// channel, manager, watchdog and dispatch, reached through its members.

#include "firmware/firmwareunitlink.h"

class MainWindow;

class WindowUnitLink : public FirmwareUnitLink
{
public:
    explicit WindowUnitLink(MainWindow* window) : w(window) {}

    bool isConnected() const override;
    param_t deviceParams() const override;
    StatusRecord statusRecord() const override;
    QString firmwareVersionText() const override;
    void requestParams() override;
    int dropQueuedWrites() override;
    void holdPolling(bool hold) override;
    void sendBootLoaderCommand() override;
    void downloadStarted() override;
    void downloadEnded() override;
    void writeParams(const QList<int>& ids, const param_t& params) override;
    bool writesAcknowledged() const override;
    void takeOffline() override;
    bool reconnect() override;
    void leaveDown() override;

private:
    MainWindow* w;
};

#endif
