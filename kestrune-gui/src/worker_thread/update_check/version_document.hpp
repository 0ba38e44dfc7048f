#pragma once
#include <optional>
#include <string_view>

#include "messages/update_info.hpp"

namespace kestrune_gui::worker_thread {

// Reads the update endpoint's answer: a JSON object with the string member
// "version" exactly once (other members of any type are skipped), or an array
// of exactly one string. Whitespace around the value is allowed; anything else
// (a missing, repeated or non-string "version", another array length, trailing
// content, a body that is not JSON) gives nullopt.
std::optional<UpdateInfo> read_version_document(std::string_view body);

}  // namespace kestrune_gui::worker_thread
