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

// Time on the CPU in milliseconds from a schedstat file (nanoseconds, first
// field), or -1 when the kernel does not keep it.
double schedCpuMs(const std::string& path)
{
    std::ifstream in(path);
    double ns = -1;
    if (!(in >> ns))
        return -1;
    return ns / 1e6;
}

// Per thread: name and CPU time, exact where schedstat exists, else in ticks.
std::vector<std::pair<std::string, double>> threadTimes(pid_t pid)
{
    std::vector<std::pair<std::string, double>> times;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (!dir)
        return times;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string task = tasks + "/" + entry->d_name;
        std::string name;
        const double ticked = statCpuMs(task + "/stat", &name);
        const double exact = schedCpuMs(task + "/schedstat");
        if (ticked >= 0)
            times.emplace_back(name, exact >= 0 ? exact : ticked);
    }
    ::closedir(dir);
    return times;
}

} // namespace

double cpuTimeMs(pid_t pid)
{
    const std::vector<std::pair<std::string, double>> times = threadTimes(pid);
    if (times.empty() || schedCpuMs("/proc/" + std::to_string(pid) + "/schedstat") < 0)
        return statCpuMs("/proc/" + std::to_string(pid) + "/stat");
    double sum = 0;
    for (const auto& t : times)
        sum += t.second;
    return sum;
}

std::map<std::string, double> threadCpuTimeMs(pid_t pid)
{
    std::map<std::string, double> byName;
    for (const auto& t : threadTimes(pid))
        byName[t.first] += t.second;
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
