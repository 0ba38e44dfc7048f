/*
 * Asks Windows for the running program's path, in a buffer that doubles until the name fits, and
 * splits it into folder and file name.
 */
#include "worker_thread/edge/problems/program_place.hpp"

#include <windows.h>

#include <string>

namespace kestrune_gui::worker_thread {

std::optional<ProgramPlace> running_program_place() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return std::nullopt;
        // A full buffer may be a cut name: grow it.
        if (n < path.size()) {
            // n leaves out the terminating null, so just the name stays.
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::filesystem::path program(path);
    if (!program.has_parent_path()) return std::nullopt;
    return ProgramPlace{program.parent_path(), program.filename()};
}

}  // namespace kestrune_gui::worker_thread
