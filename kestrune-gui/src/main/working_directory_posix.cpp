#include "main/working_directory.hpp"

namespace kestrune_gui {

// A POSIX process keeps the directory it was started in, however it was started.
std::optional<std::string> settle_working_directory() { return std::nullopt; }

}  // namespace kestrune_gui
