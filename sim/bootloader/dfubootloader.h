#ifndef DFUBOOTLOADER_H
#define DFUBOOTLOADER_H

// The unit's DFU 1.1 boot loader as a state machine on endpoint 0: fed the
// control transfers and resets the host makes, it answers like the device
// would, with the faults of BootLoaderFaults. No clock, no sleeping, no
// files: the libusb stand-in does the waiting a silent device costs and
// stores what the boot loader received, and tests drive it directly.
//
// Replies are libusb results: the number of bytes transferred, or a
// libusb_error (a request the state does not allow stalls: LIBUSB_ERROR_PIPE,
// and the boot loader enters dfuERROR with errSTALLEDPKT).

#include "sim/bootloader/bootloaderstate.h"

#include <cstdint>
#include <string>
#include <vector>

enum class DfuState : uint8_t {
    AppIdle = 0,
    AppDetach = 1,
    Idle = 2,
    DnloadSync = 3,
    DnBusy = 4,
    DnloadIdle = 5,
    ManifestSync = 6,
    Manifest = 7,
    ManifestWaitReset = 8,
    UploadIdle = 9,
    Error = 10,
};

enum DfuStatus : uint8_t {
    StatusOk = 0x00,
    ErrWrite = 0x03,
    ErrNotDone = 0x09,
    ErrUnknown = 0x0E,
    ErrStalledPkt = 0x0F,
};

enum DfuRequest : uint8_t {
    DfuDetach = 0,
    DfuDnload = 1,
    DfuUpload = 2,
    DfuGetStatus = 3,
    DfuClrStatus = 4,
    DfuGetState = 5,
    DfuAbort = 6,
};

struct ControlSetup {
    uint8_t requestType;
    uint8_t request;
    uint16_t value;
    uint16_t index;
    uint16_t length;
};

class DfuBootLoader
{
public:
    // Poll time the boot loader asks for while it manifests the image.
    static constexpr uint32_t kManifestPollMs = 50;

    // flash: the firmware the unit holds now (what UPLOAD reads back).
    explicit DfuBootLoader(const BootLoaderFaults& faults = BootLoaderFaults(),
                           std::vector<uint8_t> flash = {});

    // One control transfer; data holds setup.length bytes, in either direction.
    int controlTransfer(const ControlSetup& setup, uint8_t* data);
    // A USB port reset by the host.
    int reset();

    DfuState state() const { return dfuState; }
    uint8_t status() const { return dfuStatus; }
    // False once the unit has dropped off the bus.
    bool onBus() const { return present; }
    // True once the unit stopped answering: every transfer times out.
    bool silent() const { return hung; }
    // The image of the last complete download, manifested.
    bool manifested() const { return imageManifested; }
    const std::vector<uint8_t>& received() const { return download; }
    // True once the new firmware runs: the unit restarted after a manifested download.
    bool firmwareStarted() const { return started; }
    // What happened since the last call, for the event log.
    std::vector<std::string> takeEvents();

private:
    int standardRequest(const ControlSetup& setup, uint8_t* data);
    int dfuRequest(const ControlSetup& setup, uint8_t* data);
    int dnload(const ControlSetup& setup, const uint8_t* data);
    int upload(const ControlSetup& setup, uint8_t* data);
    int getStatus(const ControlSetup& setup, uint8_t* data);
    int stall();
    void fail(uint8_t status);
    void note(std::string text) { events.push_back(std::move(text)); }

    BootLoaderFaults faults;
    std::vector<uint8_t> flash;
    std::vector<uint8_t> download;
    std::vector<uint8_t> pendingBlock;
    DfuState dfuState = DfuState::Idle;
    uint8_t dfuStatus = StatusOk;
    uint32_t pollMs = 0;
    int blocks = 0;          // data blocks of the current download
    int busyLeft = 0;        // dfuDNBUSY replies still due for the pending block
    size_t uploadOffset = 0;
    bool present = true;
    bool hung = false;
    bool imageManifested = false;
    bool started = false;
    std::vector<std::string> events;
};

#endif
