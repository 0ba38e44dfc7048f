/*
 * Chooses a stream's colour mode from NO_COLOR, TERM and the console's abilities, with the
 * environment taking precedence.
 */
#include "log/console/colour_mode.hpp"

#include <cstdlib>

namespace kestrune_gui::log {

ColourEnvironment read_colour_environment() {
    ColourEnvironment env;
    env.no_color = std::getenv("NO_COLOR") != nullptr;
    if (const char* term = std::getenv("TERM")) env.term = term;
    return env;
}

ColourMode choose_colour_mode(const ColourEnvironment& env, bool is_console, bool virtual_terminal) {
    if (env.no_color || env.term == "dumb") return ColourMode::None;
    // With TERM unset or "cygwin" the console checks below decide; "xterm" gives Ansi here.
    if (env.term && *env.term != "cygwin") return ColourMode::Ansi;
    if (is_console && virtual_terminal) return ColourMode::Ansi;
    if (is_console) return ColourMode::ConsoleAttributes;
    return ColourMode::None;
}

}  // namespace kestrune_gui::log
