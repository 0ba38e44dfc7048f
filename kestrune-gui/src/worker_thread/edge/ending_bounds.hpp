#pragma once
// Every bound of the edge's end. Stop, closing and every other end run one
// sequence: the edge is asked with "stop" on its management port (so that it
// says goodbye to its supernode), then forced; the worker lets it finish, and
// closing waits for the worker.
#include <chrono>

namespace kestrune_gui::worker_thread {

// From "stop" to SIGTERM (Linux) or to the Job's end (Windows): n2n 3.1.1
// leaves within about 0.2 s; one still registering does not read it at all.
inline constexpr std::chrono::milliseconds goodbye_wait{1000};

// From SIGTERM to SIGKILL of the edge's group (Linux): n2n's handler ends the
// edge within about 50 ms, but can hang it on a lock of its own.
inline constexpr std::chrono::milliseconds term_wait{500};

// For the keeper to kill the edge's group, reap it and exit, and for Kestrune
// to see that.
inline constexpr std::chrono::milliseconds keeper_exit_margin{500};

// From the ask to the force, the keeper's whole ask on Linux.
#ifdef _WIN32
inline constexpr std::chrono::milliseconds edge_end_wait = goodbye_wait;
#else
inline constexpr std::chrono::milliseconds edge_end_wait = goodbye_wait + term_wait + keeper_exit_margin;
#endif

// From the force (SIGKILL of the keeper and the edge's group, the Job ended)
// until the edge is seen gone: at once, unless the system holds the process
// in a wait it cannot interrupt.
inline constexpr std::chrono::milliseconds killed_edge_wait{2000};

// The whole sequence, at most.
inline constexpr std::chrono::milliseconds edge_ending_bound = edge_end_wait + killed_edge_wait;

// After the sequence, for the worker to tear its event loop down and close
// its channels.
inline constexpr std::chrono::milliseconds worker_end_margin{500};

}  // namespace kestrune_gui::worker_thread
