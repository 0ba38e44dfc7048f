#pragma once
#include <cstdint>
#include <string_view>

namespace kestrune_gui::log {

// Writes all of `bytes` to an open file or pipe (a descriptor on POSIX, a
// HANDLE on Windows), however many calls it takes. False on the first failure.
bool write_all(std::intptr_t native, std::string_view bytes);

}  // namespace kestrune_gui::log
