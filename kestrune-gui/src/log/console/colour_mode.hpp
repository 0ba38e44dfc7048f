#pragma once
#include <optional>
#include <string>

namespace kestrune_gui::log {

enum class ColourMode { None, Ansi, ConsoleAttributes };

// The environment variables that decide colour.
struct ColourEnvironment {
    bool no_color = false;  // NO_COLOR exists, whatever its value
    std::optional<std::string> term;
};

ColourEnvironment read_colour_environment();

// The colour mode of one stream: `is_console` when it is an interactive console,
// `virtual_terminal` when that console processes ANSI sequences.
ColourMode choose_colour_mode(const ColourEnvironment& env, bool is_console, bool virtual_terminal);

}  // namespace kestrune_gui::log
