#ifndef BOOTLOADERSTATE_H
#define BOOTLOADERSTATE_H

// The folder through which quorvel-sim and the boot loader stand-in (the
// libusb-1.0 replacement that dfu-util loads) share one simulated unit. The
// folder is named by QUORVEL_DFU_STATE; without it, defaultPath() applies.
//
//   present  written by the sim when its unit enters the boot loader:
//            "since=<ms since epoch>". The stand-in shows the DFU device only
//            while it exists (and, with appear-after-ms, only that long after
//            "since"). Removed when the unit runs firmware again.
//   faults   key=value lines (BootLoaderFaults::toText), read by the stand-in
//            at the start of every dfu-util run, so a driver may change them
//            between runs. Missing file: no faults.
//   image    the firmware the boot loader holds: the bytes of the last
//            complete download (DFU suffix already stripped by dfu-util).
//   flashed  "bytes=<n>", "crc32=<hex>", "at=<ms>": written by the stand-in
//            once a download completed, manifested and the unit was reset
//            (or left the bus on its own). The sim then brings the unit back
//            on its serial link. A foreign device (identity fault) never
//            writes image or flashed: what it took is not our unit's firmware.
//   events   one line per event, "<ms> <text>", appended by the stand-in.
//
// Whole files are replaced by writing a temporary file and renaming it, so a
// reader in another process sees the old or the new file, never a torn one.
// Event lines are appended with one write() each (O_APPEND). Plain C++: the
// stand-in is loaded into dfu-util and must not pull in Qt.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the boot loader does wrong, each like a real unit can. 0/false: off.
// Block numbers count data blocks of one download from 1.
struct BootLoaderFaults {
    bool absent = false;              // never shows up on the bus
    int appearAfterMs = 0;            // shows up this long after entering the boot loader
    int writeErrorBlock = 0;          // errWRITE / dfuERROR after this block
    int busyPolls = 0;                // dfuDNBUSY replies before each block is written
    int busyPollMs = 20;              // bwPollTimeout of those replies
    bool leaveAfterLastBlock = false; // drops off the bus once the image is complete
    bool reenumerateOnReset = false;  // comes back under a new address after reset
    int silentFromBlock = 0;          // stops answering at this block ...
    int silentMs = 1000;              // ... each transfer then times out after at most this
    // Another device on the bus instead: another vendor's DFU-capable gadget,
    // running its application (run-time DFU interface) unless foreignInDfuMode.
    // Note that dfu-util -d VID:PID also takes any device in DFU mode.
    uint16_t vendor = 0x3f41;
    uint16_t product = 0x6a2c;
    bool foreignInDfuMode = false;

    bool foreign() const { return vendor != 0x3f41 || product != 0x6a2c; }
    // bInterfaceProtocol: 2 in DFU mode, 1 at run time.
    uint8_t interfaceProtocol() const { return foreign() && !foreignInDfuMode ? 1 : 2; }

    std::string toText() const;
    // Unknown keys and malformed values are ignored (the default stays).
    static BootLoaderFaults fromText(const std::string& text);
    bool operator==(const BootLoaderFaults& o) const { return toText() == o.toText(); }
};

struct FlashedResult {
    uint64_t bytes = 0;
    uint32_t crc32 = 0;
    int64_t atMs = 0;
};

class BootLoaderState
{
public:
    explicit BootLoaderState(std::string folder);

    // QUORVEL_DFU_STATE, else $XDG_RUNTIME_DIR/quorvel-sim-dfu, else /tmp/quorvel-sim-dfu-<uid>.
    static std::string defaultPath();
    // Wall-clock milliseconds: the processes sharing the folder share no other clock.
    static int64_t nowMs();
    static uint32_t crc32(const std::vector<uint8_t>& bytes);

    const std::string& folder() const { return dir; }
    bool ensureFolder() const;
    // Removes every file of the contract; the folder itself stays.
    bool clear() const;

    bool writePresence(int64_t sinceMs) const;
    bool removePresence() const;
    std::optional<int64_t> presentSince() const;

    bool writeFaults(const BootLoaderFaults& faults) const;
    BootLoaderFaults faults() const;

    bool writeImage(const std::vector<uint8_t>& bytes) const;
    std::vector<uint8_t> image() const;

    bool writeFlashed(const FlashedResult& result) const;
    std::optional<FlashedResult> flashed() const;
    bool removeFlashed() const;

    void appendEvent(const std::string& text) const;
    std::string events() const;

private:
    std::string path(const char* name) const { return dir + "/" + name; }
    bool replaceFile(const char* name, const std::string& bytes) const;
    std::optional<std::string> readFile(const char* name) const;

    std::string dir;
};

#endif
