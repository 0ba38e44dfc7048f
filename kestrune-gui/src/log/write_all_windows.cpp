#include "log/write_all.hpp"

#include <windows.h>

namespace kestrune_gui::log {

bool write_all(std::intptr_t native, std::string_view bytes) {
    const HANDLE h = reinterpret_cast<HANDLE>(native);
    while (!bytes.empty()) {
        // WriteFile takes a DWORD; 1 GiB at a time stays well inside it.
        const DWORD n = bytes.size() < 0x40000000 ? static_cast<DWORD>(bytes.size()) : 0x40000000;
        DWORD written = 0;
        if (!WriteFile(h, bytes.data(), n, &written, nullptr) || written == 0) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

}  // namespace kestrune_gui::log
