#include "sim/bootloader/bootloaderstate.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The files clear() removes; a new state file must be added here or it survives a clear.
const char* const kFiles[] = {"present", "faults", "image", "flashed", "events"};

// Splits each line at its first '=', so a value may itself contain '='; a later duplicate key
// overwrites an earlier one, lines without '=' are skipped, and nothing is trimmed, so "a = 1"
// yields key "a ".
std::map<std::string, std::string> keyValues(const std::string& text)
{
    std::map<std::string, std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos)
            out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

// A whole non-negative decimal number, or nothing.
std::optional<int64_t> number(const std::string& text)
{
    // Eighteen digits at most keeps v * 10 inside int64: the largest accepted value is
    // 999,999,999,999,999,999, below 9.22e18. Signs, spaces and empty text are refused.
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

// Callers pass at most 8 digits, so v never leaves uint32; both letter cases are accepted.
std::optional<uint32_t> hex(const std::string& text, size_t maxDigits)
{
    if (text.empty() || text.size() > maxDigits)
        return std::nullopt;
    uint32_t v = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return std::nullopt;
        v = v * 16 + uint32_t(d);
    }
    return v;
}

void setInt(const std::map<std::string, std::string>& kv, const char* key, int& target)
{
    const auto it = kv.find(key);
    if (it == kv.end())
        return;
    // The cap is 24 * 3600 * 1000 = 86,400,000 ms (one day), which fits an int; a larger or
    // unreadable value leaves the default.
    if (const auto v = number(it->second); v && *v <= 24 * 3600 * 1000)
        target = int(*v);
}

void setBool(const std::map<std::string, std::string>& kv, const char* key, bool& target)
{
    const auto it = kv.find(key);
    // Only exactly "0" or "1" counts; "true" or " 1" leave the default.
    if (it != kv.end() && (it->second == "0" || it->second == "1"))
        target = it->second == "1";
}

// Four lowercase hex digits, zero-padded, e.g. 0x1a becomes "001a".
std::string hex4(uint16_t v)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04x", v);
    return buf;
}

} // namespace

// Writes every field in the form fromText reads, so the text round-trips.
std::string BootLoaderFaults::toText() const
{
    std::ostringstream out;
    out << "absent=" << int(absent) << '\n'
        << "appear-after-ms=" << appearAfterMs << '\n'
        << "write-error-block=" << writeErrorBlock << '\n'
        << "busy-polls=" << busyPolls << '\n'
        << "busy-poll-ms=" << busyPollMs << '\n'
        << "leave-after-last-block=" << int(leaveAfterLastBlock) << '\n'
        << "reenumerate-on-reset=" << int(reenumerateOnReset) << '\n'
        << "silent-from-block=" << silentFromBlock << '\n'
        << "silent-ms=" << silentMs << '\n'
        << "identity=" << hex4(vendor) << ':' << hex4(product) << '\n'
        << "foreign-dfu-mode=" << int(foreignInDfuMode) << '\n';
    return out.str();
}

// Each field starts at its BootLoaderFaults default and changes only if its key is present and
// valid.
BootLoaderFaults BootLoaderFaults::fromText(const std::string& text)
{
    const auto kv = keyValues(text);
    BootLoaderFaults f;
    setBool(kv, "absent", f.absent);
    setInt(kv, "appear-after-ms", f.appearAfterMs);
    setInt(kv, "write-error-block", f.writeErrorBlock);
    setInt(kv, "busy-polls", f.busyPolls);
    setInt(kv, "busy-poll-ms", f.busyPollMs);
    setBool(kv, "leave-after-last-block", f.leaveAfterLastBlock);
    setBool(kv, "reenumerate-on-reset", f.reenumerateOnReset);
    setInt(kv, "silent-from-block", f.silentFromBlock);
    setInt(kv, "silent-ms", f.silentMs);
    setBool(kv, "foreign-dfu-mode", f.foreignInDfuMode);
    const auto id = kv.find("identity");
    // Identity must be exactly nine characters with the colon at index 4, e.g. "1234:abcd" gives
    // vendor 0x1234 and product 0xabcd; both halves must parse or neither field changes.
    if (id != kv.end() && id->second.size() == 9 && id->second[4] == ':') {
        const auto v = hex(id->second.substr(0, 4), 4);
        const auto p = hex(id->second.substr(5), 4);
        if (v && p) {
            f.vendor = uint16_t(*v);
            f.product = uint16_t(*p);
        }
    }
    return f;
}

BootLoaderState::BootLoaderState(std::string folder) : dir(std::move(folder)) {}

// A non-empty QUORVEL_DFU_STATE wins, then a folder under a non-empty XDG_RUNTIME_DIR, else a
// per-user folder in /tmp named by the user id.
std::string BootLoaderState::defaultPath()
{
    if (const char* named = std::getenv("QUORVEL_DFU_STATE"); named && *named)
        return named;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/quorvel-sim-dfu";
    return "/tmp/quorvel-sim-dfu-" + std::to_string(::getuid());
}

int64_t BootLoaderState::nowMs()
{
    using namespace std::chrono;
    // Wall-clock time is used because both processes must compare the same timestamps.
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

uint32_t BootLoaderState::crc32(const std::vector<uint8_t>& bytes)
{
    // Bitwise CRC-32 with the reflected polynomial, starting from all ones and inverted at the
    // end; 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
    // polynomial is XORed in only then, without a branch.
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

bool BootLoaderState::ensureFolder() const
{
    // One level is enough for the defaults; deeper paths are the caller's to make.
    if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST)
        return true;
    return false;
}

bool BootLoaderState::clear() const
{
    // Every file is tried even after one fails; a missing file is not a failure.
    bool ok = true;
    for (const char* name : kFiles)
        if (::unlink(path(name).c_str()) != 0 && errno != ENOENT)
            ok = false;
    return ok;
}

bool BootLoaderState::replaceFile(const char* name, const std::string& bytes) const
{
    if (!ensureFolder())
        return false;
    const std::string target = path(name);
    // The process id in the temporary name keeps two processes writing the same file from sharing
    // one temporary.
    const std::string tmp = target + ".tmp" + std::to_string(::getpid());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted write is retried; zero bytes or another error ends the loop with done
        // short.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    // close() runs only when every byte was written (short-circuit), so after a short write the
    // descriptor is still open and is closed below; after a close or rename failure it is already
    // closed.
    const bool written = done == bytes.size() && ::close(fd) == 0;
    if (!written || ::rename(tmp.c_str(), target.c_str()) != 0) {
        if (done != bytes.size())
            ::close(fd);
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

std::optional<std::string> BootLoaderState::readFile(const char* name) const
{
    // Only a failed open yields nothing; a read error midway returns what was read so far.
    const int fd = ::open(path(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out.append(buf, size_t(n));
    }
    ::close(fd);
    return out;
}

bool BootLoaderState::writePresence(int64_t sinceMs) const
{
    return replaceFile("present", "since=" + std::to_string(sinceMs) + "\n");
}

bool BootLoaderState::removePresence() const
{
    return ::unlink(path("present").c_str()) == 0 || errno == ENOENT;
}

std::optional<int64_t> BootLoaderState::presentSince() const
{
    // Nothing means the file is missing: the unit is not in the boot loader.
    const auto text = readFile("present");
    if (!text)
        return std::nullopt;
    const auto kv = keyValues(*text);
    const auto it = kv.find("since");
    const auto since = it == kv.end() ? std::nullopt : number(it->second);
    return since ? *since : 0;  // present even if the time is unreadable
}

bool BootLoaderState::writeFaults(const BootLoaderFaults& f) const
{
    return replaceFile("faults", f.toText());
}

BootLoaderFaults BootLoaderState::faults() const
{
    const auto text = readFile("faults");
    // A missing file gives default faults.
    return text ? BootLoaderFaults::fromText(*text) : BootLoaderFaults();
}

bool BootLoaderState::writeImage(const std::vector<uint8_t>& bytes) const
{
    // The image is stored as raw bytes with no framing.
    return replaceFile("image", std::string(bytes.begin(), bytes.end()));
}

std::vector<uint8_t> BootLoaderState::image() const
{
    const auto text = readFile("image");
    // A missing image reads as empty.
    return text ? std::vector<uint8_t>(text->begin(), text->end()) : std::vector<uint8_t>();
}

bool BootLoaderState::writeFlashed(const FlashedResult& r) const
{
    char crc[16];
    // Eight lowercase hex digits, matching the hex(..., 8) read in flashed().
    std::snprintf(crc, sizeof crc, "%08x", r.crc32);
    return replaceFile("flashed", "bytes=" + std::to_string(r.bytes) + "\ncrc32=" + crc +
                                      "\nat=" + std::to_string(r.atMs) + "\n");
}

std::optional<FlashedResult> BootLoaderState::flashed() const
{
    const auto text = readFile("flashed");
    if (!text)
        return std::nullopt;
    const auto kv = keyValues(*text);
    FlashedResult r;
    const auto bytes = kv.count("bytes") ? number(kv.at("bytes")) : std::nullopt;
    const auto crc = kv.count("crc32") ? hex(kv.at("crc32"), 8) : std::nullopt;
    const auto at = kv.count("at") ? number(kv.at("at")) : std::nullopt;
    // All three keys must parse, or the whole result counts as absent.
    if (!bytes || !crc || !at)
        return std::nullopt;
    r.bytes = uint64_t(*bytes);
    r.crc32 = *crc;
    r.atMs = *at;
    return r;
}

bool BootLoaderState::removeFlashed() const
{
    // A file that is already missing counts as removed.
    return ::unlink(path("flashed").c_str()) == 0 || errno == ENOENT;
}

void BootLoaderState::appendEvent(const std::string& text) const
{
    if (!ensureFolder())
        return;
    const int fd = ::open(path("events").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // Each line starts with its time in milliseconds; O_APPEND puts it at the current end even
    // when both processes log. Failures to open or write lose the line silently.
    const std::string line = std::to_string(nowMs()) + " " + text + "\n";
    const ssize_t ignored = ::write(fd, line.data(), line.size());
    (void)ignored;
    ::close(fd);
}

std::string BootLoaderState::events() const
{
    // A missing log reads as empty.
    return readFile("events").value_or(std::string());
}
