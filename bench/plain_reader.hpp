#pragma once
// The floor for forwarding the edge's output: ./edge started with its standard
// output on a pipe, read by a plain blocking loop (read, then split at LF) on
// this thread, with nothing else around it.
#include <cstddef>
#include <optional>

namespace kestrune_bench {

struct PlainRead {
    std::size_t lines = 0;
    std::size_t bytes = 0;
};

// Runs ./edge from the working directory until its output ends and it has exited.
std::optional<PlainRead> read_edge_plainly(std::size_t buffer_size);

}  // namespace kestrune_bench
