#pragma once

namespace kestrune_gui::worker_thread {

// What the edge's lines say of its supernode, as the problem watch (their one
// judge) reads them.
enum class SupernodeWait {
    // Nothing: not asked yet, or answered.
    None,
    // The edge has asked for its address and has no answer yet; meanwhile it
    // answers nothing on its management port.
    Asked,
    // The supernode is not reached: the problem shown says so.
    NotReached,
};

}  // namespace kestrune_gui::worker_thread
