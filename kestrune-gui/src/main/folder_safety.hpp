#pragma once
#include <optional>
#include <string>

namespace kestrune_gui {

// Run with administrator rights, the program and the edge it starts must
// come from folders that only administrators may change: anyone else who
// may write there can swap kestrune.exe or edge.exe, or add a file beside
// them, and have it run as administrator at the next start. On Windows,
// when the process is elevated, looks at the security descriptors of the
// program's folder and of the working directory; returns a note for the log
// naming the folder, who else may change it, and the installer to use
// instead. Nothing when not elevated, when both folders are safe, and on
// POSIX.
std::optional<std::string> check_folders_for_administrator();

}  // namespace kestrune_gui
