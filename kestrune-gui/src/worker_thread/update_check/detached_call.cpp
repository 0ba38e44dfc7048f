/*
 * Holds the gate that detached threads check before they post to an execution context.
 */
#include "worker_thread/update_check/detached_call.hpp"

namespace kestrune_gui::worker_thread {

boost::asio::execution_context::id DetachedCallGate::id;

DetachedCallGate::DetachedCallGate(boost::asio::execution_context& context)
    : boost::asio::execution_context::service(context), state_(std::make_shared<State>()) {}

void DetachedCallGate::shutdown() {
    // Threads post while holding this mutex, so closing waits for a post under way.
    std::lock_guard lock(state_->mutex);
    state_->open = false;
}

}  // namespace kestrune_gui::worker_thread
