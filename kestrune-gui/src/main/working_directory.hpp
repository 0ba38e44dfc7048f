#pragma once
#include <optional>
#include <string>

namespace kestrune_gui {

// Makes sure the working directory is one the user chose before the log file
// and the edge are looked for there. On Windows, a start with administrator
// rights may land in the system directory (C:\Windows\System32) instead of
// the folder it was started from; the program then works in the folder that
// holds kestrune.exe. Returns what was changed and why, for the log; nothing
// when the working directory stays.
std::optional<std::string> settle_working_directory();

}  // namespace kestrune_gui
