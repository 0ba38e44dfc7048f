#pragma once
#include <chrono>
#include <functional>

namespace kestrune_gui::log {

// Where a sink reads the time; tests pass a fixed one.
using Clock = std::function<std::chrono::system_clock::time_point()>;
inline Clock system_clock() {
    return [] { return std::chrono::system_clock::now(); };
}

}  // namespace kestrune_gui::log
