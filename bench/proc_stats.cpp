/*
 * Reads process and thread figures from text files under /proc, and heap use from the allocator. A
 * process or thread can vanish between two reads, so the per-process figures come back as
 * optionals. The per-thread map is built by listing the threads first and then reading each one's
 * run time.
 */
#include "proc_stats.hpp"

#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kestrune_bench {

namespace {

std::optional<double> cpu_seconds_in(const std::string& stat_path) {
    std::ifstream stat(stat_path);
    std::string line;
    if (!std::getline(stat, line)) return std::nullopt;
    // pid (comm) state ...: utime and stime are the 12th and 13th fields after comm.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    // The name may itself hold spaces or parentheses, hence the search for the last ')'. Skipping
    // two characters passes ") " and makes the state field 1.
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 1; i <= 13 && rest >> field; ++i) {
        if (i == 12) utime = std::stoull(field);
        if (i == 13) stime = std::stoull(field);
    }
    // A line with too few fields leaves the stream failed.
    if (!rest) return std::nullopt;
    // At 100 ticks a second, 150 user and 50 system ticks give 2.0.
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace

std::optional<double> cpu_seconds(pid_t pid) { return cpu_seconds_in("/proc/" + std::to_string(pid) + "/stat"); }

std::optional<double> thread_run_seconds(pid_t pid, pid_t tid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/schedstat");
    unsigned long long ns = 0;
    if (!(stat >> ns)) return std::nullopt;
    return static_cast<double>(ns) / 1e9;
}

std::vector<std::pair<pid_t, std::string>> threads_of(pid_t pid) {
    std::vector<std::pair<pid_t, std::string>> threads;
    std::error_code error;
    // With the error code, a process that is already gone gives an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        threads.emplace_back(static_cast<pid_t>(std::stol(entry.path().filename().string())), name);
    }
    return threads;
}

std::map<pid_t, std::pair<std::string, double>> thread_run_times(pid_t pid) {
    std::map<pid_t, std::pair<std::string, double>> times;
    // A thread that ended after the listing has no readable run time and is left out.
    for (const auto& [tid, name] : threads_of(pid))
        if (const auto t = thread_run_seconds(pid, tid)) times[tid] = {name, *t};
    return times;
}

std::optional<long> status_kib(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    const std::string prefix = field + ":";
    std::string line;
    while (std::getline(status, line)) {
        // Matching at position 0 with the colon keeps a longer field name from passing; std::stol
        // skips the padding and stops before the unit.
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    }
    return std::nullopt;
}

std::size_t heap_in_use() {
    const struct mallinfo2 info = ::mallinfo2();
    // glibc counts blocks it mapped directly in hblkhd, apart from uordblks, so large allocations
    // need both.
    return info.uordblks + info.hblkhd;
}

std::size_t own_thread_count() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

}  // namespace kestrune_bench
