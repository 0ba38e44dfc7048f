#pragma once
#include <string_view>

namespace kestrune_gui {

// Reports a fatal start-up failure: the text on standard error, as one line.
// On Windows also in a message box with the given title and an error icon,
// and waits for the user to close it: a windowed program started from
// Explorer has no standard error. Called at most once a run.
void report_startup_failure(std::string_view title, std::string_view text);

}  // namespace kestrune_gui
