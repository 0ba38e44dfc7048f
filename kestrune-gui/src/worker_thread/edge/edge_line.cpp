/*
 * Pairs an output line with its sign or address; `text` still points into the caller's buffer,
 * which must outlive it.
 */
#include "worker_thread/edge/edge_line.hpp"

#include "worker_thread/edge_view/edge_address.hpp"

namespace kestrune_gui::worker_thread {

EdgeLine read_line(std::string_view text) {
    EdgeLine line{text, read_edge_line(text), std::nullopt};
    if (!line.sign) line.address = address_from_output_line(text);
    return line;
}

}  // namespace kestrune_gui::worker_thread
