/*
 * Moves a full log file aside under a name stamped with its local time and milliseconds, and
 * deletes the oldest such copies. A name is split into directory, stem and extension at the first
 * dot of its base name. rotatedLogName builds "<stem>_<15 digits>[-n]<ext>" from those parts, and
 * rotateLogFile tries clash numbers until a free name takes the file. pruneRotatedLogs scans the
 * directory, keeps only names that parse back into that exact shape, sorts them by stamp and then
 * clash, and unlinks the oldest beyond `keep`. Only C library and POSIX calls are used.
 */
#include "app/logrotation.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

// A rotated name can be taken (same millisecond twice, a file left there);
// this many alternatives are tried before the log keeps growing instead.
constexpr int maxClashSuffix = 1000;
constexpr size_t stampDigits = 15;  // yyMMddHHmmsszzz

struct NameParts
{
    std::string dir;   // with its trailing slash, or empty
    std::string stem;  // before the first dot of the file name
    std::string ext;   // from the first dot on, or empty
};

// Example: "logs/debuglog.txt" gives dir "logs/", stem "debuglog" and ext ".txt". A name with no
// slash gets an empty dir, and a name with no dot gets an empty ext.
NameParts split(const std::string& fileName)
{
    const size_t slash = fileName.find_last_of('/');
    NameParts parts;
    parts.dir = slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    const size_t dot = base.find('.');
    parts.stem = base.substr(0, dot);
    parts.ext = dot == std::string::npos ? std::string() : base.substr(dot);
    return parts;
}

// lstat does not follow a link, so a dangling symlink still counts as a taken name.
bool exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool allDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct Rotated
{
    std::string stamp;
    long clash;
    std::string name;
    // The stamps are fixed-width digit strings, so comparing them as text matches time order.
    // Clash numbers then compare as numbers, so "-10" sorts after "-9".
    bool operator<(const Rotated& other) const { return std::tie(stamp, clash) < std::tie(other.stamp, other.clash); }
};

// "<stem>_<15 digits>[-<n>]<ext>", the only names this log rotates to.
bool parseRotated(const std::string& name, const NameParts& parts, Rotated* out)
{
    // Example: for "logg.txt" the prefix "logg_" has 5 characters and the ext ".txt" has 4, so a
    // candidate needs at least 5 + 15 + 4 = 24 characters.
    const std::string prefix = parts.stem + '_';
    if (name.size() < prefix.size() + stampDigits + parts.ext.size() || name.compare(0, prefix.size(), prefix) != 0
        || name.compare(name.size() - parts.ext.size(), parts.ext.size(), parts.ext) != 0)
        return false;
    const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - parts.ext.size());
    const std::string stamp = middle.substr(0, stampDigits);
    if (stamp.size() != stampDigits || !allDigits(stamp))
        return false;
    long clash = 0;
    if (middle.size() > stampDigits) {
        const std::string suffix = middle.substr(stampDigits);
        // A lone "-" fails allDigits. The size limit allows at most 7 digits, so strtol stays far
        // inside the range of a long.
        if (suffix[0] != '-' || !allDigits(suffix.substr(1)) || suffix.size() > 8)
            return false;
        clash = std::strtol(suffix.c_str() + 1, nullptr, 10);
    }
    *out = {stamp, clash, name};
    return true;
}

} // namespace

std::string rotatedLogName(const std::string& fileName, const std::tm& when, int millis, int clash)
{
    const NameParts parts = split(fileName);
    char stamp[40];
    // tm_mon counts from zero, hence the +1. millis needs to be 0 to 999 to fill exactly three
    // digits.
    std::snprintf(stamp, sizeof stamp, "%02d%02d%02d%02d%02d%02d%03d", when.tm_year % 100, when.tm_mon + 1,
                  when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec, millis);
    std::string rotated = parts.dir + parts.stem + '_' + stamp;
    if (clash > 0)
        rotated += '-' + std::to_string(clash);
    return rotated + parts.ext;
}

bool rotateLogFile(const std::string& fileName, const std::tm& when, int millis)
{
    // Clash 0 is the plain name, so up to 1001 names are tried. If all are taken, false is
    // returned and the file stays where it is.
    for (int clash = 0; clash <= maxClashSuffix; ++clash) {
        const std::string target = rotatedLogName(fileName, when, millis, clash);
        if (exists(target))
            continue;
        // A hard link never replaces an existing file, so a name taken in the
        // meantime is not overwritten.
        if (::link(fileName.c_str(), target.c_str()) == 0)
            return ::unlink(fileName.c_str()) == 0;
        // EEXIST means the name was taken after the exists check, so the next clash number is
        // tried. Any other failure falls back to rename, and success then also requires the live
        // name to be gone.
        if (errno != EEXIST)
            return std::rename(fileName.c_str(), target.c_str()) == 0 && !exists(fileName);
    }
    return false;
}

int pruneRotatedLogs(const std::string& fileName, int keep)
{
    const NameParts parts = split(fileName);
    // An empty dir means the file name had no directory, so the current one is scanned.
    DIR* dir = ::opendir(parts.dir.empty() ? "." : parts.dir.c_str());
    if (!dir)
        return 0;
    std::vector<Rotated> rotated;
    while (const dirent* entry = ::readdir(dir)) {
        Rotated r;
        if (parseRotated(entry->d_name, parts, &r))
            rotated.push_back(r);
    }
    ::closedir(dir);
    if (int(rotated.size()) <= keep)
        return 0;
    std::sort(rotated.begin(), rotated.end());
    int removed = 0;
    // Only the oldest size - keep entries are visited. With 8 copies and keep 5, indices 0 to 2
    // go.
    for (size_t i = 0; i + size_t(keep) < rotated.size(); ++i) {
        const std::string path = parts.dir + rotated[i].name;
        struct stat st;
        // Only regular files are unlinked and counted. A directory or symlink with a matching name
        // is left alone.
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0)
            ++removed;
    }
    return removed;
}
