#pragma once
#include <boost/asio/any_io_executor.hpp>

#include <string>
#include <variant>
#include <vector>

#include "settings/connection_settings.hpp"
#include "worker_thread/edge_process.hpp"

namespace kestrune_gui::worker_thread::windows_specifics {

// The edge's arguments: every option and its value as two arguments, values
// exactly as given ("-c", channel, "-l", supernode, "-v", "-d", device, then
// "-S" when relaying through the supernode), then the platform's own. The key
// is not among them.
std::vector<std::string> edge_arguments(const settings::ConnectionSettings& settings);

// Launches the edge for these settings, the key in its environment.
std::variant<EdgeProcess, LaunchError> configure_command(const boost::asio::any_io_executor& executor,
                                                         settings::ConnectionSettings settings);

}  // namespace kestrune_gui::worker_thread::windows_specifics
