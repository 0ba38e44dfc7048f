#pragma once
// Where this program's own file is: a Windows user who starts it from
// another folder (Win+R with its full path, a shortcut with an empty
// "Start in") keeps edge.exe beside it, not in the folder it works in.
#include <filesystem>
#include <optional>

namespace kestrune_gui::worker_thread {

struct ProgramPlace {
    // The folder that holds the running program, and its file's name ("kestrune.exe").
    std::filesystem::path folder;
    std::filesystem::path file_name;
};

// Nothing when the system does not tell.
std::optional<ProgramPlace> running_program_place();

}  // namespace kestrune_gui::worker_thread
