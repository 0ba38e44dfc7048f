#pragma once
#include <string_view>

namespace kestrune_gui {

// Shows a start-up report in a small window titled `title`, with a Close
// button, until it is closed: a second start whose running window was not
// found would otherwise end unseen. Returns at once where no window can be
// shown. On Windows the failure's message box already shows every report.
void show_report_window(std::string_view title, std::string_view text);

}  // namespace kestrune_gui
