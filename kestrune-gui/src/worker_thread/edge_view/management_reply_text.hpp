#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "text/drawable_text.hpp"

namespace kestrune_gui::worker_thread {

// Text from the port made fit to show: cut to `max_bytes` (never inside a
// UTF-8 sequence), then made fit to draw.
DrawableText displayable(std::string_view text, std::size_t max_bytes);

}  // namespace kestrune_gui::worker_thread
