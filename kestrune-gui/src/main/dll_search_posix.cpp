/*
 * Reports success at once, as there is nothing to restrict here.
 */
#include "main/dll_search.hpp"

namespace kestrune_gui {

std::optional<std::string> restrict_dll_search() { return std::nullopt; }

}  // namespace kestrune_gui
