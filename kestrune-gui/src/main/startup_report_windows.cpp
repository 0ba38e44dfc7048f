#include <windows.h>

#include <cstdio>
#include <string>

#include "main/startup_report.hpp"
#include "platform/windows_text.hpp"

namespace kestrune_gui {

void report_startup_failure(std::string_view title, std::string_view text) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
    // No owner window exists; the box goes to the front so that it is not
    // hidden behind the window it was started from.
    const std::wstring message = platform::to_utf16(text, false);
    const std::wstring caption = platform::to_utf16(title, false);
    MessageBoxW(nullptr, message.c_str(), caption.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TASKMODAL);
}

}  // namespace kestrune_gui
