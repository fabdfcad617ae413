// BootLoaderStandIn: a libusb-1.0.so.0 of our own that shows dfu-util one
// device, the simulated unit's DFU boot loader (DfuBootLoader), and shares the
// unit with quorvel-sim through the BootLoaderState folder. Only the entry
// points dfu-util 0.11 imports are here. Every dfu-util run loads it anew: the
// faults are read once per run, the boot loader starts in dfuIDLE.

#include "sim/bootloader/bootloaderstate.h"
#include "sim/bootloader/dfubootloader.h"
#include "sim/bootloader/dfudescriptors.h"

#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <time.h>

// The context owns the one device, created on demand. Member order matters: state is built before
// faults reads from it, so the faults are read once per context.
struct libusb_context {
    BootLoaderState state{BootLoaderState::defaultPath()};
    BootLoaderFaults faults = state.faults();
    std::unique_ptr<libusb_device> device;
};

// imageStored and flashedStored take the result of their write, so record() stores each at most
// once but tries again after a failed write.
struct libusb_device {
    libusb_context* context = nullptr;
    int references = 0;
    DfuBootLoader bootLoader;
    bool imageStored = false;
    bool flashedStored = false;
};

// A handle holds one reference on its device, taken in libusb_open and dropped in libusb_close.
struct libusb_device_handle {
    libusb_device* device;
};

namespace {

// Fixed location values, so the host sees the same bus, port and address on every scan.
constexpr uint8_t kBus = 1;
constexpr uint8_t kPort = 4;
constexpr uint8_t kAddress = 9;

// Used when a caller passes a null context, as libusb allows.
libusb_context* defaultContext = nullptr;

libusb_context* contextOf(libusb_context* ctx)
{
    return ctx ? ctx : defaultContext;
}

// nanosleep writes the time still left into t when interrupted, so the loop sleeps only the
// remainder; e.g. 1500 ms is {1 s, 500,000,000 ns}.
void sleepMs(unsigned ms)
{
    timespec t{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    while (::nanosleep(&t, &t) != 0) {
    }
}

// On the bus when the sim has put its unit into the boot loader, the
// appear-after time has passed and no fault keeps it away.
bool onBus(const libusb_context& ctx)
{
    // The absent fault hides the unit whatever the presence file says.
    if (ctx.faults.absent)
        return false;
    const auto since = ctx.state.presentSince();
    // No presence file means off the bus; e.g. since 1000 and appearAfterMs 250 puts the unit on
    // the bus from 1250.
    return since && BootLoaderState::nowMs() >= *since + ctx.faults.appearAfterMs;
}

// Writes down what the boot loader did and, once, what it ended up holding.
void record(libusb_device& dev)
{
    const BootLoaderState& state = dev.context->state;
    const bool foreign = dev.context->faults.foreign();
    // takeEvents drains the boot loader's events, so each is logged once.
    for (const auto& e : dev.bootLoader.takeEvents())
        state.appendEvent(foreign ? "foreign device: " + e : e);
    // A foreign device's transfers never store an image or a flashed result.
    if (foreign)
        return;
    if (dev.bootLoader.manifested() && !dev.imageStored) {
        dev.imageStored = state.writeImage(dev.bootLoader.received());
    }
    if (dev.bootLoader.firmwareStarted() && !dev.flashedStored) {
        FlashedResult r;
        r.bytes = dev.bootLoader.received().size();
        r.crc32 = BootLoaderState::crc32(dev.bootLoader.received());
        r.atMs = BootLoaderState::nowMs();
        dev.flashedStored = state.writeFlashed(r);
        state.appendEvent("flashed " + std::to_string(r.bytes) + " bytes");
    }
}

// One allocation holds the configuration, interface, alternate setting and extra bytes, so the
// pointers between them stay valid and one delete frees all; config must stay the first member for
// libusb_free_config_descriptor.
struct ConfigBlock {
    libusb_config_descriptor config;
    libusb_interface interface;
    libusb_interface_descriptor altSetting;
    unsigned char extra[16];
};

} // namespace

extern "C" {

int libusb_init(libusb_context** ctx)
{
    // With an out pointer the caller gets a new context; with a null pointer the first call makes
    // the default context, and later ones return success without a new context or session event.
    auto* c = new libusb_context;
    if (ctx)
        *ctx = c;
    else if (!defaultContext)
        defaultContext = c;
    else {
        delete c;
        return 0;
    }
    c->state.appendEvent("host session started");
    return 0;
}

void libusb_exit(libusb_context* ctx)
{
    libusb_context* c = contextOf(ctx);
    // Clearing the default lets a later libusb_init(nullptr) make a fresh one; deleting the
    // context also destroys its device.
    if (c == defaultContext)
        defaultContext = nullptr;
    delete c;
}

const struct libusb_version* libusb_get_version(void)
{
    static const libusb_version version{1, 0, 26, 0, "", "Quorvel boot loader stand-in"};
    return &version;
}

// Options are accepted and ignored.
int libusb_set_option(libusb_context*, enum libusb_option, ...)
{
    return LIBUSB_SUCCESS;
}

const char* libusb_error_name(int code)
{
    switch (code) {
    case LIBUSB_SUCCESS: return "LIBUSB_SUCCESS";
    case LIBUSB_ERROR_IO: return "LIBUSB_ERROR_IO";
    case LIBUSB_ERROR_INVALID_PARAM: return "LIBUSB_ERROR_INVALID_PARAM";
    case LIBUSB_ERROR_ACCESS: return "LIBUSB_ERROR_ACCESS";
    case LIBUSB_ERROR_NO_DEVICE: return "LIBUSB_ERROR_NO_DEVICE";
    case LIBUSB_ERROR_NOT_FOUND: return "LIBUSB_ERROR_NOT_FOUND";
    case LIBUSB_ERROR_BUSY: return "LIBUSB_ERROR_BUSY";
    case LIBUSB_ERROR_TIMEOUT: return "LIBUSB_ERROR_TIMEOUT";
    case LIBUSB_ERROR_OVERFLOW: return "LIBUSB_ERROR_OVERFLOW";
    case LIBUSB_ERROR_PIPE: return "LIBUSB_ERROR_PIPE";
    case LIBUSB_ERROR_INTERRUPTED: return "LIBUSB_ERROR_INTERRUPTED";
    case LIBUSB_ERROR_NO_MEM: return "LIBUSB_ERROR_NO_MEM";
    case LIBUSB_ERROR_NOT_SUPPORTED: return "LIBUSB_ERROR_NOT_SUPPORTED";
    case LIBUSB_ERROR_OTHER: return "LIBUSB_ERROR_OTHER";
    default: return "**UNKNOWN**";
    }
}

ssize_t libusb_get_device_list(libusb_context* ctx, libusb_device*** list)
{
    libusb_context* c = contextOf(ctx);
    if (!c || !list)
        return LIBUSB_ERROR_INVALID_PARAM;
    // Room for one device plus the null terminator that libusb_free_device_list walks to;
    // allocated before the bus check because the caller frees the list even when the count is 0.
    auto** out = new libusb_device*[2]{nullptr, nullptr};
    *list = out;
    if (!onBus(*c))
        return 0;
    // The device is made the first time the unit is on the bus, from the faults and the stored
    // image, and is kept across scans so the boot loader's progress carries over.
    if (!c->device) {
        c->device = std::make_unique<libusb_device>();
        c->device->context = c;
        c->device->bootLoader = DfuBootLoader(c->faults, c->state.image());
    }
    // The boot loader can report itself off the bus, and then the scan finds nothing.
    if (!c->device->bootLoader.onBus())
        return 0;
    // This reference belongs to the list and is dropped when the list is freed with unrefDevices
    // set.
    out[0] = libusb_ref_device(c->device.get());
    return 1;
}

void libusb_free_device_list(libusb_device** list, int unrefDevices)
{
    if (!list)
        return;
    if (unrefDevices)
        for (libusb_device** d = list; *d; ++d)
            libusb_unref_device(*d);
    delete[] list;
}

libusb_device* libusb_ref_device(libusb_device* dev)
{
    ++dev->references;
    return dev;
}

void libusb_unref_device(libusb_device* dev)
{
    // The context owns the one device; the count only mirrors libusb's contract.
    if (dev)
        --dev->references;
}

int libusb_get_device_descriptor(libusb_device* dev, struct libusb_device_descriptor* desc)
{
    // Read back from the raw device descriptor built with the fault identity; multi-byte fields
    // are little-endian, e.g. bytes 0x34 then 0x12 give 0x1234.
    const auto bytes = DfuDescriptors::device(dev->context->faults.vendor, dev->context->faults.product);
    desc->bLength = bytes[0];
    desc->bDescriptorType = bytes[1];
    desc->bcdUSB = uint16_t(bytes[2] | bytes[3] << 8);
    desc->bDeviceClass = bytes[4];
    desc->bDeviceSubClass = bytes[5];
    desc->bDeviceProtocol = bytes[6];
    desc->bMaxPacketSize0 = bytes[7];
    desc->idVendor = uint16_t(bytes[8] | bytes[9] << 8);
    desc->idProduct = uint16_t(bytes[10] | bytes[11] << 8);
    desc->bcdDevice = uint16_t(bytes[12] | bytes[13] << 8);
    desc->iManufacturer = bytes[14];
    desc->iProduct = bytes[15];
    desc->iSerialNumber = bytes[16];
    desc->bNumConfigurations = bytes[17];
    return LIBUSB_SUCCESS;
}

int libusb_get_config_descriptor(libusb_device* dev, uint8_t index, struct libusb_config_descriptor** config)
{
    // Only configuration 0 exists.
    if (index != 0)
        return LIBUSB_ERROR_NOT_FOUND;
    // Read back from the bytes the device sends, so both views agree.
    const auto raw = DfuDescriptors::configuration(dev->context->faults.interfaceProtocol());
    // Raw layout: a 9-byte configuration descriptor, a 9-byte interface descriptor, then the
    // functional descriptor, whose first byte is its own length.
    const uint8_t* c = raw.data();
    const uint8_t* i = c + 9;
    const uint8_t* f = i + 9;
    auto* block = new ConfigBlock{};
    libusb_interface_descriptor& alt = block->altSetting;
    alt.bLength = i[0];
    alt.bDescriptorType = i[1];
    alt.bInterfaceNumber = i[2];
    alt.bAlternateSetting = i[3];
    alt.bNumEndpoints = i[4];
    alt.bInterfaceClass = i[5];
    alt.bInterfaceSubClass = i[6];
    alt.bInterfaceProtocol = i[7];
    alt.iInterface = i[8];
    // The functional descriptor is passed on as the interface's extra bytes, as libusb does with
    // class-specific descriptors.
    std::memcpy(block->extra, f, f[0]);
    alt.extra = block->extra;
    alt.extra_length = f[0];
    block->interface.altsetting = &block->altSetting;
    block->interface.num_altsetting = 1;
    libusb_config_descriptor& cfg = block->config;
    cfg.bLength = c[0];
    cfg.bDescriptorType = c[1];
    cfg.wTotalLength = uint16_t(c[2] | c[3] << 8);
    cfg.bNumInterfaces = c[4];
    cfg.bConfigurationValue = c[5];
    cfg.iConfiguration = c[6];
    cfg.bmAttributes = c[7];
    cfg.MaxPower = c[8];
    cfg.interface = &block->interface;
    *config = &block->config;
    return LIBUSB_SUCCESS;
}

void libusb_free_config_descriptor(struct libusb_config_descriptor* config)
{
    // config is the first member of its block.
    delete reinterpret_cast<ConfigBlock*>(config);
}

uint8_t libusb_get_bus_number(libusb_device*)
{
    return kBus;
}

// The port path has a single element; a zero-length buffer gets LIBUSB_ERROR_OVERFLOW.
int libusb_get_port_numbers(libusb_device*, uint8_t* ports, int length)
{
    if (length < 1)
        return LIBUSB_ERROR_OVERFLOW;
    ports[0] = kPort;
    return 1;
}

uint8_t libusb_get_device_address(libusb_device*)
{
    return kAddress;
}

int libusb_open(libusb_device* dev, libusb_device_handle** handle)
{
    // A boot loader that has left the bus cannot be opened; otherwise the new handle takes its own
    // reference.
    if (!dev->bootLoader.onBus())
        return LIBUSB_ERROR_NO_DEVICE;
    libusb_ref_device(dev);
    *handle = new libusb_device_handle{dev};
    return LIBUSB_SUCCESS;
}

void libusb_close(libusb_device_handle* handle)
{
    if (!handle)
        return;
    libusb_unref_device(handle->device);
    delete handle;
}

int libusb_claim_interface(libusb_device_handle* handle, int interfaceNumber)
{
    // The presence check comes first, so a vanished unit reports LIBUSB_ERROR_NO_DEVICE rather
    // than a wrong interface number; only interface 0 exists.
    if (!handle->device->bootLoader.onBus())
        return LIBUSB_ERROR_NO_DEVICE;
    return interfaceNumber == 0 ? LIBUSB_SUCCESS : LIBUSB_ERROR_NOT_FOUND;
}

int libusb_release_interface(libusb_device_handle* handle, int interfaceNumber)
{
    if (!handle->device->bootLoader.onBus())
        return LIBUSB_ERROR_NO_DEVICE;
    return interfaceNumber == 0 ? LIBUSB_SUCCESS : LIBUSB_ERROR_NOT_FOUND;
}

int libusb_set_interface_alt_setting(libusb_device_handle* handle, int interfaceNumber, int altSetting)
{
    if (!handle->device->bootLoader.onBus())
        return LIBUSB_ERROR_NO_DEVICE;
    return interfaceNumber == 0 && altSetting == 0 ? LIBUSB_SUCCESS : LIBUSB_ERROR_NOT_FOUND;
}

int libusb_control_transfer(libusb_device_handle* handle, uint8_t requestType, uint8_t request,
                            uint16_t value, uint16_t index, unsigned char* data, uint16_t length,
                            unsigned int timeoutMs)
{
    libusb_device& dev = *handle->device;
    // Every control request goes to the boot loader, and record() after it copies events and
    // results to the state folder as they happen.
    const int rc = dev.bootLoader.controlTransfer({requestType, request, value, index, length}, data);
    if (rc == LIBUSB_ERROR_TIMEOUT && dev.bootLoader.silent()) {
        // The host waits its time-out for a unit that no longer answers (0: forever; bounded here).
        const unsigned limit = unsigned(std::max(0, dev.context->faults.silentMs));
        // A negative silentMs counts as 0; e.g. timeoutMs 5000 with silentMs 2000 sleeps 2000 ms,
        // and timeoutMs 0 also sleeps 2000 ms.
        sleepMs(timeoutMs == 0 ? limit : std::min(limit, timeoutMs));
    }
    record(dev);
    return rc;
}

int libusb_reset_device(libusb_device_handle* handle)
{
    libusb_device& dev = *handle->device;
    // A reset is recorded like a transfer, since it can start the firmware.
    const int rc = dev.bootLoader.reset();
    record(dev);
    return rc;
}

} // extern "C"
