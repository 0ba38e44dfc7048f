#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kestrune_gui::worker_thread {

// The edge's own address from its output line "created local tap device IP:
// 10.205.226.187, Mask: 255.255.255.0, MAC: ..." (after the edge's own time
// stamp and source), as "10.205.226.187/24". Nothing for any other line, or
// when the address or the mask is not a plain IPv4 one.
std::optional<std::string> address_from_output_line(std::string_view line);

}  // namespace kestrune_gui::worker_thread
