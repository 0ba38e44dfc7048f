#pragma once
// Installs the process-wide logger once per test binary, writing the console
// sink's two streams and the file sink into temporary files the tests read.
#include <string>

namespace kestrune_test {

struct LogCapture {
    // Everything written to the console's standard output / error and the file so far.
    static std::string console_out();
    static std::string console_err();
    static std::string file();
    // Installs on first use.
    static void ensure_installed();
};

// Waits up to `seconds` for `predicate` to become true, polling.
template <typename P>
bool eventually(P predicate, double seconds = 10.0);

}  // namespace kestrune_test

#include <chrono>
#include <thread>

template <typename P>
bool kestrune_test::eventually(P predicate, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (predicate()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return predicate();
}
