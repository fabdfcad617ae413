#ifndef PROCSTAT_H
#define PROCSTAT_H

// What /proc tells about another process: CPU time used so far and the
// memory figures of its status file.

#include <map>
#include <string>
#include <sys/types.h>

// CPU time in milliseconds, or -1 when the process is gone: the sum of its
// living threads' exact time on the CPU (schedstat; a thread that ended is
// missed, the programs measured keep theirs), or, where the kernel keeps no
// schedstat, user plus system time of all threads in clock ticks (10 ms).
double cpuTimeMs(pid_t pid);

// CPU time in milliseconds of each living thread, summed by thread name
// (exact where schedstat exists).
std::map<std::string, double> threadCpuTimeMs(pid_t pid);

// A "kB" field of /proc/<pid>/status ("VmHWM", "VmRSS"), or -1.
long statusKiB(pid_t pid, const std::string& field);

// A plain number field of /proc/<pid>/status ("Threads"), or -1.
long statusValue(pid_t pid, const std::string& field);

#endif
