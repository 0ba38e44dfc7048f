#include "main/folder_safety.hpp"

namespace kestrune_gui {

// Linux packages put the program where only root may write; a user's own
// build runs with that user's rights.
std::optional<std::string> check_folders_for_administrator() { return std::nullopt; }

}  // namespace kestrune_gui
