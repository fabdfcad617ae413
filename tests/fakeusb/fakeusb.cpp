/*
 * Implements the libusb 0.1 calls over one process-wide State, with every call taking its mutex.
 * Attaching builds a DeviceRecord whose descriptors usb_find_devices puts on the single bus, and
 * usb_open hands out handles stamped with the current generation. Bulk writes feed the
 * SimController, and bulk reads move its due writes into chunks and wait on the condition variable
 * until bytes arrive, the time-out passes or the device goes away. Unplugging, resetting or a
 * hang-up bumps the generation, so older handles fail with -ENODEV. The fakeusb functions at the
 * end set presence, inject results, hold reads and read the counters.
 */
#include "fakeusb.h"

#include <usb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

// The library's opaque handle. generation records which plug-in it was opened against, and closed
// marks handles retired by usb_close or fakeusb::reset, which stay allocated.
struct usb_dev_handle {
    struct usb_device* dev = nullptr;
    unsigned generation = 0;
    bool closed = false;
    bool claimed = false;
};

// Stays null until usb_find_busses points it at the one bus; fakeusb::reset sets it back to null.
struct usb_bus* usb_busses = nullptr;

namespace {

// Serves as the wMaxPacketSize of endpoint 0 and the bulk endpoints, and as the packet that an
// undersized read loses.
constexpr int kPacketSize = 64;
constexpr int kInterfaceClassVendor = 0xFF;

// Descriptors of one attached device; kept for the life of the process so
// that pointers a channel still holds never dangle.
struct DeviceRecord {
    struct usb_device dev{};
    usb_config_descriptor config{};
    usb_interface interfaces[2]{};
    usb_interface_descriptor alts[2]{};
    // Holds the interrupt IN endpoint 0x82 of interface 0, then bulk OUT 0x03 and bulk IN 0x81 of
    // interface 1; the bulk calls accept only those two addresses.
    usb_endpoint_descriptor endpoints[3]{};
};

// There is one instance. The condition variable wakes readers on new bytes, unplugging, the end of
// holding and a change in held.
struct State {
    std::mutex m;
    std::condition_variable cv;
    std::unique_ptr<SimController> controller = std::make_unique<SimController>();
    // This is the zero of the controller's clock, which now() counts from in milliseconds;
    // fakeusb::reset restarts it.
    std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();

    usb_bus bus{};
    std::vector<std::unique_ptr<DeviceRecord>> records;
    // Points to the newest record. Older records stay in records, so pointers into them stay
    // valid.
    DeviceRecord* current = nullptr;
    fakeusb::DeviceOptions options;
    bool present = false;       // plugged in
    bool listed = false;        // in the bus list since the last usb_find_devices
    int64_t returnAtMs = -1;    // a hung-up device comes back at this time
    unsigned generation = 1;    // handles of an older generation are dead
    bool driverAttached = false;
    int activeConfiguration = 0;

    std::vector<std::unique_ptr<usb_dev_handle>> handles;
    // Each entry is one controller write or one queueReadBytes call, and a read takes bytes from
    // the front entry only.
    std::deque<std::vector<uint8_t>> chunks;  // controller writes not yet read
    // Each entry replaces one read's result, where 0 means a read of zero bytes.
    std::deque<int> readResults;              // injected: an error, or 0 bytes
    std::deque<int> writeResults;
    std::function<void()> writeHook;
    bool holding = false;
    // This is the number of reads waiting inside usb_bulk_read while holding is set.
    int held = 0;
    fakeusb::Stats stats;

    int64_t now() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - origin).count();
    }
};

// A function-local static, built on first use.
State& st()
{
    static State s;
    return s;
}

// Interface 0 is the communication class with the interrupt endpoint. Interface 1 is the data
// class, or vendor class 0xFF when dataInterface is off, with both bulk endpoints. The descriptors
// point into the same heap object, so moving the unique_ptr into records leaves them valid.
void buildRecord(State& s, const fakeusb::DeviceOptions& o)
{
    auto rec = std::make_unique<DeviceRecord>();
    DeviceRecord& r = *rec;
    r.endpoints[0] = {USB_DT_ENDPOINT_SIZE, USB_DT_ENDPOINT, 0x82, USB_ENDPOINT_TYPE_INTERRUPT, 16, 16, 0, 0, nullptr, 0};
    r.endpoints[1] = {USB_DT_ENDPOINT_SIZE, USB_DT_ENDPOINT, 0x03, USB_ENDPOINT_TYPE_BULK, kPacketSize, 0, 0, 0, nullptr, 0};
    r.endpoints[2] = {USB_DT_ENDPOINT_SIZE, USB_DT_ENDPOINT, 0x81, USB_ENDPOINT_TYPE_BULK, kPacketSize, 0, 0, 0, nullptr, 0};
    r.alts[0] = {USB_DT_INTERFACE_SIZE, USB_DT_INTERFACE, 0, 0, 1, USB_CLASS_COMM, 2, 1, 0, &r.endpoints[0], nullptr, 0};
    r.alts[1] = {USB_DT_INTERFACE_SIZE, USB_DT_INTERFACE, 1, 0, 2,
                 uint8_t(o.dataInterface ? USB_CLASS_DATA : kInterfaceClassVendor), 0, 0, 0, &r.endpoints[1], nullptr, 0};
    r.interfaces[0] = {&r.alts[0], 1};
    r.interfaces[1] = {&r.alts[1], 1};
    r.config = {USB_DT_CONFIG_SIZE, USB_DT_CONFIG, 0, 2, 1, 0, 0x80, 50, r.interfaces, nullptr, 0};
    r.dev.bus = &s.bus;
    r.dev.descriptor = {USB_DT_DEVICE_SIZE, USB_DT_DEVICE, 0x0200, USB_CLASS_COMM, 0, 0, kPacketSize,
                        o.vendor, o.product, 0x0100, 1, 2, 3, 1};
    r.dev.config = &r.config;
    r.dev.devnum = 7;
    std::strcpy(r.dev.filename, "007");
    s.current = rec.get();
    s.records.push_back(std::move(rec));
}

// The unit enumerates: the kernel configures it and cdc_acm binds.
void enumerate(State& s)
{
    s.driverAttached = s.options.kernelDriverAttached;
    s.activeConfiguration = s.options.activeConfiguration;
}

// Counts the call and checks the handle; returns 0 or the call's error.
int check(State& s, usb_dev_handle* h)
{
    ++s.stats.totalCalls;
    const bool known = std::any_of(s.handles.begin(), s.handles.end(),
                                   [h](const std::unique_ptr<usb_dev_handle>& p) { return p.get() == h; });
    if (!known || h->closed) {
        ++s.stats.misuse;
        return -EBADF;
    }
    if (!s.present || h->generation != s.generation)
        return -ENODEV;
    return 0;
}

// Leaves present untouched; callers decide whether the device is gone for good. Readers woken here
// see the generation mismatch and return -ENODEV.
void unplug(State& s)
{
    ++s.generation;
    s.listed = false;
    s.chunks.clear();
    s.cv.notify_all();
}

// Each write of the controller that is due by now becomes its own chunk.
void pullOutput(State& s)
{
    for (auto& w : s.controller->takeWrites(s.now()))
        s.chunks.push_back(std::move(w));
}

} // namespace

// ---- the library's functions ------------------------------------------------

void usb_init(void)
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.m);
    ++s.stats.totalCalls;
    ++s.stats.init;
}

void usb_set_debug(int)
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.m);
    ++s.stats.totalCalls;
}

int usb_find_busses(void)
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.m);
    ++s.stats.totalCalls;
    ++s.stats.findBusses;
    std::strcpy(s.bus.dirname, "001");
    s.bus.location = 1;
    usb_busses = &s.bus;
    return 0;
}

int usb_find_devices(void)
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.m);
    ++s.stats.totalCalls;
    ++s.stats.findDevices;
    // Example: hangupMs 500, hung up at 1000 ms, so returnAtMs is 1500. A call at 1400 leaves the
    // bus empty; one at 1500 or later resets the controller and lists the device again.
    if (s.present && !s.listed && s.returnAtMs >= 0 && s.now() >= s.returnAtMs) {
        // Back from a hang-up: a restarted unit, enumerated anew.
        s.returnAtMs = -1;
        s.listed = true;
        s.controller->reset();
        enumerate(s);
    }
    // After detachDevice, listed is false, so the bus list is empty from the next call.
    s.bus.devices = (s.present && s.listed && s.current) ? &s.current->dev : nullptr;
    return 0;
}

struct usb_bus* usb_get_busses(void)
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.m);
    ++s.stats.totalCalls;
    return usb_busses;
}

usb_dev_handle* usb_open(struct usb_device* dev)
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.m);
    ++s.stats.totalCalls;
    ++s.stats.opens;
    // dev must be the current record's device, so a pointer kept from before a re-attach fails.
    if (!dev || !s.present || !s.listed || !s.current || dev != &s.current->dev || s.options.openFails)
        return nullptr;
    auto h = std::make_unique<usb_dev_handle>();
    h->dev = dev;
    h->generation = s.generation;
    usb_dev_handle* raw = h.get();
    s.handles.push_back(std::move(h));
    ++s.stats.openHandles;
    return raw;
}

int usb_close(usb_dev_handle* h)
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.m);
    ++s.stats.closes;
    const int rc = check(s, h);
    // Only -EBADF is returned. A handle whose device is gone is still marked closed and returns 0.
    if (rc == -EBADF)
        return rc;
    h->closed = true;
    h->claimed = false;
    --s.stats.openHandles;
    return 0;
}

struct usb_device* usb_device(usb_dev_handle* h)
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.m);
    // Still returns the device on -ENODEV, so a dead handle can be inspected.
    return check(s, h) == -EBADF ? nullptr : h->dev;
}

int usb_control_msg(usb_dev_handle* h, int requesttype, int request, int, int, char* bytes, int size, int)
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.m);
    ++s.stats.controlMessages;
    if (const int rc = check(s, h))
        return rc;
    // Only GET_CONFIGURATION is answered, with the active configuration as one byte; any other
    // request fails with -EPIPE.
    if (requesttype == (USB_ENDPOINT_IN | USB_TYPE_STANDARD | USB_RECIP_DEVICE) &&
        request == USB_REQ_GET_CONFIGURATION && size >= 1 && bytes) {
        bytes[0] = char(s.activeConfiguration);
        return 1;
    }
    return -EPIPE;
}

int usb_set_configuration(usb_dev_handle* h, int configuration)
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.m);
    ++s.stats.setConfigurations;
    if (const int rc = check(s, h))
        return rc;
    if (s.options.setConfigurationFails)
        return -EIO;
    // usbfs refuses while a kernel driver holds an interface of the configuration.
    if (s.driverAttached && s.activeConfiguration != 0)
        return -EBUSY;
    s.activeConfiguration = configuration;
    // The new configuration's interfaces are probed: cdc_acm binds again.
    s.driverAttached = s.options.kernelDriverAttached;
    return 0;
}

int usb_claim_interface(usb_dev_handle* h, int interface)
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.m);
    ++s.stats.claims;
    if (const int rc = check(s, h))
        return rc;
    // Any interface but 0 or 1 is invalid. A claim succeeds only once the driver is detached and a
    // configuration is active.
    if (interface != 1 && interface != 0)
        return -EINVAL;
    if (s.options.claimFails || s.driverAttached || s.activeConfiguration == 0)
        return -EBUSY;
    h->claimed = true;
    return 0;
}

int usb_release_interface(usb_dev_handle* h, int)
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.m);
    ++s.stats.releases;
    if (const int rc = check(s, h))
        return rc;
    h->claimed = false;
    return 0;
}

int usb_get_driver_np(usb_dev_handle* h, int, char* name, unsigned int namelen)
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.m);
    if (const int rc = check(s, h))
        return rc;
    if (!s.driverAttached)
        return -ENODATA;
    // Truncates to namelen and always ends the name with NUL.
    if (name && namelen > 0) {
        std::strncpy(name, "cdc_acm", namelen);
        name[namelen - 1] = '\0';
    }
    return 0;
}

int usb_detach_kernel_driver_np(usb_dev_handle* h, int)
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.m);
    ++s.stats.detaches;
    if (const int rc = check(s, h))
        return rc;
    if (!s.driverAttached)
        return -ENODATA;
    s.driverAttached = false;
    return 0;
}

int usb_reset(usb_dev_handle* h)
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.m);
    ++s.stats.resets;
    if (const int rc = check(s, h))
        return rc;
    // The device re-enumerates; this handle no longer reaches it.
    unplug(s);
    // Unlike a hang-up, the device is listed again at once. The caller still needs a new usb_open,
    // because its handle is now of an older generation.
    s.listed = true;
    s.controller->reset();
    enumerate(s);
    return 0;
}

int usb_bulk_write(usb_dev_handle* h, int ep, const char* bytes, int size, int)
{
    State& s = st();
    // The hook and the bytes are copied out so that the hook runs without the lock and may call
    // back into the fake.
    std::function<void()> hook;
    std::vector<uint8_t> data;
    {
        std::lock_guard<std::mutex> g(s.m);
        ++s.stats.bulkWrites;
        if (const int rc = check(s, h))
            return rc;
        if (ep != 0x03 || size < 0 || (size > 0 && !bytes))
            return -EINVAL;
        // An unclaimed handle may still write when no kernel driver holds the interface.
        if (!h->claimed && s.driverAttached)
            return -EBUSY;
        // An injected result ends the call before the bytes are recorded in stats.written or reach
        // the controller.
        if (!s.writeResults.empty()) {
            const int rc = s.writeResults.front();
            s.writeResults.pop_front();
            return rc;
        }
        data.assign(bytes, bytes + size);
        s.stats.written.push_back(data);
        hook = s.writeHook;
    }
    if (hook)
        hook();
    std::lock_guard<std::mutex> g(s.m);
    // Checked again because the hook ran unlocked and may have unplugged or reset the device.
    if (!s.present || h->generation != s.generation)
        return -ENODEV;
    s.controller->feed(data.data(), data.size(), s.now());
    if (s.controller->takeHangupRequest()) {
        // Pulled out right after answering; plugged back in a while later.
        pullOutput(s);
        // The return time is taken before unplug. The device stays off the bus list until
        // usb_find_devices runs at or after it.
        const int64_t back = s.now() + s.controller->faults().hangupMs;
        unplug(s);
        s.returnAtMs = back;
    }
    s.cv.notify_all();
    // Every accepted write reports its full size.
    return size;
}

int usb_bulk_read(usb_dev_handle* h, int ep, char* bytes, int size, int timeout)
{
    State& s = st();
    std::unique_lock<std::mutex> g(s.m);
    ++s.stats.bulkReads;
    // Recorded before any check, so failed and injected reads appear in readSizes too.
    s.stats.readSizes.push_back(size);
    if (const int rc = check(s, h))
        return rc;
    if (ep != 0x81 || size < 0 || !bytes)
        return -EINVAL;
    if (!h->claimed && s.driverAttached)
        return -EBUSY;
    if (!s.readResults.empty()) {
        const int rc = s.readResults.front();
        s.readResults.pop_front();
        return rc;
    }

    // The count and the notify let waitForHeldRead see the wait. After 10 s the read carries on
    // even if still held.
    if (s.holding) {
        ++s.held;
        s.cv.notify_all();
        s.cv.wait_for(g, std::chrono::seconds(10), [&s] { return !s.holding; });
        --s.held;
    }

    // A negative time-out counts as 0, so the loop pulls output once and then returns -ETIMEDOUT
    // if nothing is due.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeout, 0));
    for (;;) {
        pullOutput(s);
        if (!s.chunks.empty())
            break;
        if (!s.present || h->generation != s.generation)
            return -ENODEV;
        auto wakeAt = deadline;
        // Wakes at the controller's next due time when that comes first, so timed replies are
        // delivered on time; a negative value means nothing is pending.
        const int64_t due = s.controller->nextDueMs();
        if (due >= 0)
            wakeAt = std::min(wakeAt, s.origin + std::chrono::milliseconds(due));
        // The deadline is checked only after pulling output, so bytes already due are returned
        // even at time-out 0.
        if (std::chrono::steady_clock::now() >= deadline)
            return -ETIMEDOUT;  // and whatever was on its way is lost
        s.cv.wait_until(g, wakeAt);
    }

    std::vector<uint8_t>& chunk = s.chunks.front();
    // Example with a 100-byte chunk: size 64 returns 64 and leaves 36, and size 200 returns all
    // 100. Size 32 is below the 64-byte packet, so 64 bytes are dropped and 36 remain, with
    // -EOVERFLOW.
    const int packet = std::min<int>(kPacketSize, int(chunk.size()));
    if (size < packet) {
        chunk.erase(chunk.begin(), chunk.begin() + packet);
        if (chunk.empty())
            s.chunks.pop_front();
        return -EOVERFLOW;
    }
    const int n = std::min<int>(size, int(chunk.size()));
    std::memcpy(bytes, chunk.data(), size_t(n));
    chunk.erase(chunk.begin(), chunk.begin() + n);
    if (chunk.empty())
        s.chunks.pop_front();
    return n;
}

char* usb_strerror(void)
{
    // Every failure reports this same static text.
    static char text[] = "fakeusb: simulated failure";
    return text;
}

// ---- control of the stand-in ------------------------------------------------

namespace fakeusb {

// Records are kept, so descriptor pointers still held stay valid, and the generation bump kills
// every handle. Stats are zeroed after closing the handles, so openHandles starts again at 0.
void reset(const SimFaults& faults, const SimUnit& unit)
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.m);
    s.controller = std::make_unique<SimController>(faults, unit);
    s.origin = std::chrono::steady_clock::now();
    s.present = false;
    s.listed = false;
    s.returnAtMs = -1;
    ++s.generation;
    s.current = nullptr;
    s.bus.devices = nullptr;
    s.driverAttached = false;
    s.activeConfiguration = 0;
    // Handles stay allocated so late calls on them are seen as misuse, not as a crash.
    for (auto& h : s.handles)
        h->closed = true;
    s.chunks.clear();
    s.readResults.clear();
    s.writeResults.clear();
    s.writeHook = nullptr;
    s.holding = false;
    s.stats = Stats();
    usb_busses = nullptr;
    s.cv.notify_all();
}

// Each attach builds a new record and bumps the generation, so handles from an earlier attach fail
// with -ENODEV.
void attachDevice(const DeviceOptions& options)
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.m);
    s.options = options;
    buildRecord(s, options);
    s.present = true;
    s.listed = true;
    s.returnAtMs = -1;
    ++s.generation;
    enumerate(s);
}

// Clearing returnAtMs cancels a pending return from a hang-up, so the device stays away until
// attachDevice.
void detachDevice()
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.m);
    s.present = false;
    s.returnAtMs = -1;
    unplug(s);
}

void failNextReads(int error, int count)
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.m);
    for (int i = 0; i < count; ++i)
        s.readResults.push_back(error);
}

void zeroByteNextReads(int count)
{
    // A 0 in readResults comes back as a read of zero bytes.
    failNextReads(0, count);
}

void failNextWrites(int error, int count)
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.m);
    for (int i = 0; i < count; ++i)
        s.writeResults.push_back(error);
}

void queueReadBytes(const std::vector<uint8_t>& bytes)
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.m);
    // The bytes form one chunk, read under the same packet rule as a controller write.
    s.chunks.push_back(bytes);
    s.cv.notify_all();
}

void setBulkWriteHook(std::function<void()> hook)
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.m);
    s.writeHook = std::move(hook);
}

void holdReads()
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.m);
    s.holding = true;
}

void releaseReads()
{
    State& s = st();
    {
        std::lock_guard<std::mutex> g(s.m);
        // The flag is cleared under the lock and the notify follows it; held readers wake through
        // their predicate.
        s.holding = false;
    }
    s.cv.notify_all();
}

bool waitForHeldRead(int waitMs)
{
    State& s = st();
    std::unique_lock<std::mutex> g(s.m);
    // Returns true at once if a read is already held.
    return s.cv.wait_for(g, std::chrono::milliseconds(waitMs), [&s] { return s.held > 0; });
}

int heldReads()
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.m);
    return s.held;
}

void withController(const std::function<void(SimController&)>& f)
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.m);
    // f runs under the non-recursive mutex, so it must not call any function of the fake.
    f(*s.controller);
}

Stats stats()
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.m);
    // A copy, including the readSizes and written vectors.
    return s.stats;
}

bool kernelDriverAttached()
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.m);
    return s.driverAttached;
}

int activeConfiguration()
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.m);
    return s.activeConfiguration;
}

int64_t nowMs()
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.m);
    // This is the clock that controller times, returnAtMs and nextDueMs are measured on.
    return s.now();
}

} // namespace fakeusb
