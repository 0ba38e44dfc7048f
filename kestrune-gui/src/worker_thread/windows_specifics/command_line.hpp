#pragma once
#include <string>
#include <string_view>
#include <vector>

// Only Windows launches with it; built everywhere so that its tests and fuzz target run on Linux.
namespace kestrune_gui::worker_thread::windows_specifics {

// One argument quoted so that the C runtime's command-line parser (and
// CommandLineToArgvW) gives it back unchanged: plain when it has no blank,
// tab, line feed, vertical tab or double quote and is not empty; otherwise in
// double quotes, with each quote and the backslashes before it escaped.
std::string quote_argument(std::string_view argument);

// The program followed by every argument, each quoted as above. The program
// name is not quoted when it holds no blank (its parser takes no escapes).
std::string command_line(std::string_view program, const std::vector<std::string>& arguments);

}  // namespace kestrune_gui::worker_thread::windows_specifics
