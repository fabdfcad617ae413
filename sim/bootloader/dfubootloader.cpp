/*
 * Emulates the boot loader's endpoint 0. controlTransfer first screens out absent, hung and
 * malformed calls, then routes standard requests to descriptor and status replies, and class
 * requests on interface 0 to the DFU state machine. A download moves block by block: dnload only
 * holds each block, and getStatus commits it, reports busy or fails it. A zero-length DNLOAD leads
 * through ManifestSync and Manifest, where the download is copied into flash, and a later reset
 * starts that firmware. Events noted along the way pile up until takeEvents hands them over.
 */
#include "sim/bootloader/dfubootloader.h"

#include "sim/bootloader/dfudescriptors.h"

#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t kTypeMask = 0x60;
constexpr uint8_t kTypeStandard = 0x00;
constexpr uint8_t kTypeClass = 0x20;
constexpr uint8_t kDirIn = 0x80;
constexpr uint8_t kRecipientMask = 0x1F;
constexpr uint8_t kRecipientInterface = 0x01;
constexpr uint8_t kGetStatus = 0x00;
constexpr uint8_t kGetDescriptor = 0x06;

// Copies at most length bytes and returns that count as the libusb result, so a short host buffer
// gets a truncated reply; e.g. the 18-byte device descriptor asked for with length 8 returns 8.
int copyOut(const std::vector<uint8_t>& bytes, uint8_t* data, uint16_t length)
{
    const size_t n = std::min<size_t>(bytes.size(), length);
    if (n > 0)
        std::memcpy(data, bytes.data(), n);
    return int(n);
}

} // namespace

DfuBootLoader::DfuBootLoader(const BootLoaderFaults& f, std::vector<uint8_t> firmware)
    : faults(f), flash(std::move(firmware))
{
}

std::vector<std::string> DfuBootLoader::takeEvents()
{
    std::vector<std::string> out;
    out.swap(events);
    return out;
}

int DfuBootLoader::controlTransfer(const ControlSetup& setup, uint8_t* data)
{
    // Absence is checked before silence: a hung unit that a reset took off the bus reports
    // NO_DEVICE, not a timeout.
    if (!present)
        return LIBUSB_ERROR_NO_DEVICE;
    if (hung)
        return LIBUSB_ERROR_TIMEOUT;
    // Refused before any state changes, so a missing buffer does not push the machine into
    // dfuERROR.
    if (setup.length > 0 && !data)
        return LIBUSB_ERROR_INVALID_PARAM;
    switch (setup.requestType & kTypeMask) {
    case kTypeStandard:
        return standardRequest(setup, data);
    case kTypeClass:
        // Class requests for any other recipient or interface return PIPE directly, not through
        // stall(), so dfuState and dfuStatus stay as they were.
        if ((setup.requestType & kRecipientMask) == kRecipientInterface && setup.index == 0)
            return dfuRequest(setup, data);
        return LIBUSB_ERROR_PIPE;
    default:
        return LIBUSB_ERROR_PIPE;
    }
}

int DfuBootLoader::standardRequest(const ControlSetup& setup, uint8_t* data)
{
    // A stalled standard request is the control pipe's business, not DFU's: the state stays.
    if (!(setup.requestType & kDirIn))
        return LIBUSB_ERROR_PIPE;
    if (setup.request == kGetStatus)
        return copyOut({0, 0}, data, setup.length);
    if (setup.request != kGetDescriptor)
        return LIBUSB_ERROR_PIPE;
    // wValue carries the descriptor type in its high byte and the index in its low byte; e.g.
    // 0x0302 asks for string 2.
    const uint8_t type = uint8_t(setup.value >> 8);
    const uint8_t index = uint8_t(setup.value & 0xFF);
    std::vector<uint8_t> bytes;
    switch (type) {
    case LIBUSB_DT_DEVICE: bytes = DfuDescriptors::device(faults.vendor, faults.product); break;
    // Only configuration index 0 exists; any other index leaves bytes empty and stalls below.
    case LIBUSB_DT_CONFIG: bytes = index == 0 ? DfuDescriptors::configuration(faults.interfaceProtocol()) : bytes; break;
    case LIBUSB_DT_STRING: bytes = DfuDescriptors::string(index); break;
    case DfuDescriptors::kDescriptorDfuFunctional: bytes = DfuDescriptors::functional(); break;
    default: break;
    }
    if (bytes.empty())
        return LIBUSB_ERROR_PIPE;
    return copyOut(bytes, data, setup.length);
}

int DfuBootLoader::dfuRequest(const ControlSetup& setup, uint8_t* data)
{
    const bool in = setup.requestType & kDirIn;
    switch (setup.request) {
    case DfuDnload:
        return in ? stall() : dnload(setup, data);
    case DfuUpload:
        return in ? upload(setup, data) : stall();
    case DfuGetStatus:
        return in ? getStatus(setup, data) : stall();
    case DfuClrStatus:
        // CLRSTATUS only leaves dfuERROR; in any other state it stalls, which itself enters
        // dfuERROR.
        if (in || dfuState != DfuState::Error)
            return stall();
        dfuState = DfuState::Idle;
        dfuStatus = StatusOk;
        return 0;
    case DfuGetState:
        // GETSTATE is refused in DnBusy and Manifest, the states the host is expected to leave
        // with GETSTATUS.
        if (!in || dfuState == DfuState::DnBusy || dfuState == DfuState::Manifest)
            return stall();
        return copyOut({uint8_t(dfuState)}, data, setup.length);
    case DfuAbort:
        switch (dfuState) {
        case DfuState::Idle:
        case DfuState::DnloadSync:
        case DfuState::DnloadIdle:
        case DfuState::ManifestSync:
        case DfuState::UploadIdle:
            // Only an abort in the middle of a download is logged; every allowed state drops the
            // partial image and the block count.
            if (dfuState == DfuState::DnloadIdle || dfuState == DfuState::DnloadSync)
                note("download aborted after " + std::to_string(blocks) + " blocks");
            dfuState = DfuState::Idle;
            blocks = 0;
            download.clear();
            return 0;
        default:
            return stall();
        }
    case DfuDetach:  // only a unit in its application obeys DETACH
    default:
        return stall();
    }
}

int DfuBootLoader::dnload(const ControlSetup& setup, const uint8_t* data)
{
    // A block stalls unless the machine is in dfuIDLE (first block) or dfuDNLOAD-IDLE (later
    // ones), so a block sent before GETSTATUS has committed the previous one stalls.
    if (dfuState != DfuState::Idle && dfuState != DfuState::DnloadIdle)
        return stall();
    // Blocks larger than the wTransferSize announced in the functional descriptor (1024) stall.
    if (setup.length > DfuDescriptors::kTransferSize)
        return stall();
    if (setup.length == 0) {
        if (dfuState == DfuState::Idle)
            return stall();  // nothing to manifest
        note("download complete: " + std::to_string(download.size()) + " bytes in " +
             std::to_string(blocks) + " blocks");
        if (faults.leaveAfterLastBlock) {
            // It flashes on its own and restarts into the new firmware.
            imageManifested = true;
            started = true;
            present = false;
            note("left the bus after the last block and started the new firmware");
            return 0;
        }
        dfuState = DfuState::ManifestSync;
        return 0;
    }
    // The first block starts a fresh image and clears the manifested flag, so a reset before the
    // new image is manifested does not start firmware.
    if (dfuState == DfuState::Idle) {
        download.clear();
        blocks = 0;
        imageManifested = false;
    }
    ++blocks;
    // Counting starts at block 1: with silentFromBlock 3, blocks 1 and 2 are taken, the third
    // DNLOAD times out, and hung makes every later transfer time out too.
    if (faults.silentFromBlock > 0 && blocks == faults.silentFromBlock) {
        hung = true;
        note("stopped answering at block " + std::to_string(blocks));
        return LIBUSB_ERROR_TIMEOUT;
    }
    // The block is only held here; getStatus appends it once the busy polls are spent, so a block
    // that hits the write error never reaches the image.
    pendingBlock.assign(data, data + setup.length);
    busyLeft = faults.busyPolls;
    dfuState = DfuState::DnloadSync;
    return setup.length;
}

int DfuBootLoader::upload(const ControlSetup& setup, uint8_t* data)
{
    if (dfuState != DfuState::Idle && dfuState != DfuState::UploadIdle)
        return stall();
    if (setup.length > DfuDescriptors::kTransferSize)
        return stall();
    // Entering from dfuIDLE restarts the read at the beginning of flash.
    if (dfuState == DfuState::Idle)
        uploadOffset = 0;
    // Clamping the offset keeps the remaining count at zero instead of wrapping. E.g. 2500 bytes
    // read with 1024-byte requests give 1024, 1024, then 452, and that short third block returns
    // the machine to dfuIDLE.
    const size_t n = std::min<size_t>(setup.length, flash.size() - std::min(uploadOffset, flash.size()));
    if (n > 0)
        std::memcpy(data, flash.data() + uploadOffset, n);
    uploadOffset += n;
    // A short block ends the upload.
    dfuState = n < setup.length ? DfuState::Idle : DfuState::UploadIdle;
    return int(n);
}

int DfuBootLoader::getStatus(const ControlSetup& setup, uint8_t* data)
{
    // Cleared on every call, so only replies that ask the host to wait carry a poll time.
    pollMs = 0;
    switch (dfuState) {
    case DfuState::DnBusy:
        // The host waited out the poll time: the block write moves on.
        dfuState = DfuState::DnloadSync;
        [[fallthrough]];
    case DfuState::DnloadSync:
        // With busyPolls 2 the replies go DnBusy, DnBusy, and the block is written on the third
        // GETSTATUS: each DnBusy falls through to DnloadSync and spends one of busyLeft.
        if (busyLeft > 0) {
            --busyLeft;
            dfuState = DfuState::DnBusy;
            pollMs = uint32_t(faults.busyPollMs);
            break;
        }
        // The write error comes only after that block's busy polls, and its data is dropped rather
        // than appended.
        if (faults.writeErrorBlock > 0 && blocks == faults.writeErrorBlock) {
            note("write error at block " + std::to_string(blocks));
            fail(ErrWrite);
            break;
        }
        download.insert(download.end(), pendingBlock.begin(), pendingBlock.end());
        pendingBlock.clear();
        dfuState = DfuState::DnloadIdle;
        break;
    case DfuState::ManifestSync:
        if (imageManifested) {
            dfuState = DfuState::Idle;
            break;
        }
        // The first GETSTATUS after the zero-length DNLOAD enters Manifest and asks for a
        // kManifestPollMs wait; the next one copies the download into flash.
        dfuState = DfuState::Manifest;
        pollMs = kManifestPollMs;
        break;
    case DfuState::Manifest:
        // Manifestation tolerant: done, back through dfuMANIFEST-SYNC to dfuIDLE.
        imageManifested = true;
        flash = download;
        note("image manifested: " + std::to_string(download.size()) + " bytes");
        dfuState = DfuState::Idle;
        break;
    default:
        break;
    }
    // The six-byte status reply is bStatus, a 24-bit little-endian bwPollTimeout, bState and a
    // zero iString; e.g. 50 ms is encoded as 0x32, 0, 0.
    const uint8_t reply[6] = {dfuStatus, uint8_t(pollMs & 0xFF), uint8_t((pollMs >> 8) & 0xFF),
                              uint8_t((pollMs >> 16) & 0xFF), uint8_t(dfuState), 0};
    return copyOut(std::vector<uint8_t>(reply, reply + 6), data, setup.length);
}

int DfuBootLoader::reset()
{
    if (!present)
        return LIBUSB_ERROR_NO_DEVICE;
    if (hung) {
        // A hung unit does not come back from a port reset; a power cycle brings its boot loader back.
        present = false;
        note("did not come back from the reset");
        return LIBUSB_ERROR_NO_DEVICE;
    }
    // With a manifested image the new firmware runs and the unit leaves the bus. Otherwise the
    // boot loader drops any partial download and any error, and stays on the bus.
    if (imageManifested) {
        started = true;
        present = false;
        note("reset: the new firmware starts");
    } else {
        dfuState = DfuState::Idle;
        dfuStatus = StatusOk;
        blocks = 0;
        download.clear();
        note("reset: no new firmware, still in the boot loader");
    }
    // Re-enumeration is reported only after the reset has taken effect, so the state changes above
    // still hold when the caller sees NOT_FOUND.
    if (faults.reenumerateOnReset) {
        note("came back under a new address");
        return LIBUSB_ERROR_NOT_FOUND;
    }
    return 0;
}

int DfuBootLoader::stall()
{
    fail(ErrStalledPkt);
    return LIBUSB_ERROR_PIPE;
}

// State and status change together; only CLRSTATUS, or a reset that finds no manifested image,
// puts them back.
void DfuBootLoader::fail(uint8_t status)
{
    dfuState = DfuState::Error;
    dfuStatus = status;
}
