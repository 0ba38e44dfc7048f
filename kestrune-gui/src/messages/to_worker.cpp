/*
 * Words a worker command for the log by visiting its variant.
 */
#include "messages/to_worker.hpp"

namespace kestrune_gui::worker_thread {

namespace {
// std::visit needs an overload for each alternative, so a new command without one here does not
// compile.
struct DebugText {
    std::string operator()(const ToWorker::StartN2N& c) const {
        // The settings go through their own debug_text, which keeps the key masked.
        return "StartN2N { settings: " + settings::debug_text(c.settings) + " }";
    }
    std::string operator()(const ToWorker::StopN2N&) const { return "StopN2N"; }
    std::string operator()(const ToWorker::FetchUpdateInfo&) const { return "FetchUpdateInfo"; }
    std::string operator()(const ToWorker::Shutdown&) const { return "Shutdown"; }
};
}  // namespace

std::string debug_text(const ToWorker& command) { return std::visit(DebugText{}, command.value); }

}  // namespace kestrune_gui::worker_thread
