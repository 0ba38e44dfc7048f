#pragma once
// Text between the program (UTF-8) and the Windows API (UTF-16).
#include <string>
#include <string_view>

namespace kestrune_gui::platform {

// Strict: text that is not valid UTF-8 gives an empty result, for names that
// must arrive unchanged. Otherwise each invalid sequence becomes U+FFFD.
std::wstring to_utf16(std::string_view utf8, bool strict);
std::string to_utf8(std::wstring_view utf16);

// The system's text for an error code, in UTF-8, without its line break;
// "system error" when the system has none. The system's texts name what failed
// with inserts ("%1 is not a valid Win32 application."): each is filled with
// `subject`, or without one dropped with the blank before it.
std::string system_message(unsigned long code, std::string_view subject = {});

}  // namespace kestrune_gui::platform
