#pragma once
#include <cstdint>

#include "messages/edge_view.hpp"
#include "messages/edge_problem.hpp"

namespace kestrune_gui {

struct Frame;

// In the side panel, below the buttons: what the running edge knows, with its
// peers in a table that fills the rest of the panel and scrolls inside it.
// `now` is the time in Unix seconds, for how long ago a peer was seen;
// `problem`, the problem shown, if any.
void draw_edge_view(const worker_thread::EdgeView& view, const worker_thread::EdgeProblem* problem, std::int64_t now,
                    Frame& frame);

}  // namespace kestrune_gui
