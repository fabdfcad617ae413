#include "procstat.h"

#include <dirent.h>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace {

// utime + stime of a stat file, in milliseconds; the name in parentheses
// goes to *name when asked for.
double statCpuMs(const std::string& path, std::string* name = nullptr)
{
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t open = text.find('(');
    // The command name may hold spaces and parentheses: fields start after the last ')'.
    const size_t close = text.rfind(')');
    if (close == std::string::npos || open == std::string::npos)
        return -1;
    if (name)
        *name = text.substr(open + 1, close - open - 1);
    std::istringstream fields(text.substr(close + 1));
    std::vector<std::string> values;
    std::string v;
    while (fields >> v)
        values.push_back(v);
    // values[0] is field 3 (state); utime and stime are fields 14 and 15.
    if (values.size() < 13)
        return -1;
    const double ticks = std::stod(values[11]) + std::stod(values[12]);
    return ticks * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

} // namespace

double cpuTimeMs(pid_t pid)
{
    return statCpuMs("/proc/" + std::to_string(pid) + "/stat");
}

std::map<std::string, double> threadCpuTimeMs(pid_t pid)
{
    std::map<std::string, double> byName;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (!dir)
        return byName;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::string name;
        const double ms = statCpuMs(tasks + "/" + entry->d_name + "/stat", &name);
        if (ms >= 0)
            byName[name] += ms;
    }
    ::closedir(dir);
    return byName;
}

namespace {

std::string statusField(pid_t pid, const std::string& field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string key = field + ":";
    while (std::getline(in, line))
        if (line.compare(0, key.size(), key) == 0)
            return line.substr(key.size());
    return std::string();
}

} // namespace

long statusKiB(pid_t pid, const std::string& field)
{
    const std::string value = statusField(pid, field);
    return value.empty() ? -1 : std::stol(value);
}

long statusValue(pid_t pid, const std::string& field)
{
    return statusKiB(pid, field);
}
