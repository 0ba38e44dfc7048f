#include "main/report_window.hpp"

namespace kestrune_gui {

// report_startup_failure's message box has shown the report.
void show_report_window(std::string_view /*title*/, std::string_view /*text*/) {}

}  // namespace kestrune_gui
