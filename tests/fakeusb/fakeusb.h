#ifndef FAKEUSB_H
#define FAKEUSB_H

// A stand-in for the libusb 0.1 functions the USB channel calls, linked into
// tests in place of the library. It presents at most one controller on one
// bus, with the descriptors of the installed <usb.h>, and answers bulk
// transfers with a SimController: bulk writes feed it, bulk reads return its
// replies (one write of the controller at most per read, never more than the
// buffer; the rest stays for the next read) or -ETIMEDOUT after waiting out
// the read's time-out. Thread-safe: one mutex guards all of it.
//
// What it models of a Linux host:
//  - cdc_acm holds the data interface until it is detached; claiming it
//    before fails with -EBUSY;
//  - selecting the configuration that is already active makes the kernel
//    probe its drivers again, so cdc_acm takes the interface back;
//  - a read buffer smaller than the pending packet fails with -EOVERFLOW and
//    loses the packet;
//  - an unplugged device fails every call on its handles with -ENODEV.
// Calls on a closed handle are counted as misuse (never freed, so the count
// is safe to take).

#include "sim/simcontroller.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fakeusb {

struct DeviceOptions {
    uint16_t vendor = 0x3F41;
    uint16_t product = 0x6A2C;
    bool dataInterface = true;        // interface 1 of class 10; otherwise vendor class 0xFF
    bool kernelDriverAttached = true; // cdc_acm bound to the data interface
    int activeConfiguration = 1;      // 0: unconfigured
    bool openFails = false;
    bool claimFails = false;
    bool setConfigurationFails = false;
};

struct Stats {
    int init = 0;
    int findBusses = 0;
    int findDevices = 0;
    int opens = 0;
    int closes = 0;
    int setConfigurations = 0;
    int claims = 0;
    int releases = 0;
    int detaches = 0;
    int resets = 0;
    int bulkWrites = 0;
    int bulkReads = 0;
    int controlMessages = 0;
    int totalCalls = 0;          // every function of the library
    int misuse = 0;              // calls on a closed or unknown handle
    int openHandles = 0;
    std::vector<int> readSizes;  // the size argument of every bulk read
    std::vector<std::vector<uint8_t>> written;  // every bulk write, in order
};

// Back to nothing attached, a fresh controller, counters at zero.
void reset(const SimFaults& faults = SimFaults(), const SimUnit& unit = SimUnit());

void attachDevice(const DeviceOptions& options = DeviceOptions());
// Unplug: handles fail with -ENODEV; the device leaves the bus list at the
// next usb_find_devices.
void detachDevice();

// The next `count` bulk reads return `error` (e.g. -ETIMEDOUT, -EOVERFLOW, -ENODEV).
void failNextReads(int error, int count = 1);
// The next `count` bulk reads return 0 bytes.
void zeroByteNextReads(int count = 1);
// The next `count` bulk writes return `error`.
void failNextWrites(int error, int count = 1);
// Bytes the next bulk reads return before anything of the controller.
void queueReadBytes(const std::vector<uint8_t>& bytes);

// While held, every bulk read waits inside the library, before it looks for
// bytes, until releaseReads() (a held read gives up after 10 s, so a channel
// that serialises its calls fails a test instead of hanging it).
void holdReads();
void releaseReads();
// Waits up to waitMs for a read to be held; true when one is.
bool waitForHeldRead(int waitMs);
// Reads held inside the library right now.
int heldReads();

// Called inside every bulk write, before the controller sees the bytes, with
// the fake's lock released. For tests of what the channel did before writing.
void setBulkWriteHook(std::function<void()> hook);

// Runs f with the controller under the fake's lock.
void withController(const std::function<void(SimController&)>& f);

Stats stats();
bool kernelDriverAttached();
int activeConfiguration();
// Milliseconds on the controller's clock.
int64_t nowMs();

} // namespace fakeusb

#endif
