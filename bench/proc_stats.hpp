#pragma once
// What the kernel reports about a process, read from /proc (Linux).
#include <sys/types.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrune_bench {

// User plus system CPU time of every thread the process has had, in seconds.
std::optional<double> cpu_seconds(pid_t pid);
// The time thread `tid` of the process has run on a CPU, in seconds, to the
// nanosecond (/proc/<pid>/task/<tid>/schedstat). The figure above counts whole
// clock ticks (10 ms), too coarse for a program that is mostly asleep.
std::optional<double> thread_run_seconds(pid_t pid, pid_t tid);
// The process's threads now: thread id and name.
std::vector<std::pair<pid_t, std::string>> threads_of(pid_t pid);
// Each thread's name and run time in seconds (thread_run_seconds), by thread id.
std::map<pid_t, std::pair<std::string, double>> thread_run_times(pid_t pid);

// A "kB" field of /proc/<pid>/status ("VmRSS", "VmHWM"), in KiB.
std::optional<long> status_kib(pid_t pid, const std::string& field);

// Bytes the allocator has handed out and not had back (this process).
std::size_t heap_in_use();

// Threads of this process.
std::size_t own_thread_count();

}  // namespace kestrune_bench
