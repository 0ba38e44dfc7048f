#pragma once
#include <boost/asio/any_io_executor.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "settings/connection_settings.hpp"
#include "worker_thread/edge/process/edge_process.hpp"

// A fixed module name: the edge's command line is built here on every platform, not only on Windows.
namespace kestrune_gui::worker_thread::windows_specifics {

// The edge's arguments: every option and its value as two arguments, values
// exactly as given ("-c", channel, "-l", supernode, "-v", "-d", device, then
// "-S" when relaying through the supernode), then "-t" and the management
// port when one is given, then the platform's own. The key is not among them.
std::vector<std::string> edge_arguments(const settings::ConnectionSettings& settings,
                                        std::optional<std::uint16_t> management_port);

// Launches the edge for these settings, the key in its environment, its
// management port on 127.0.0.1 at `management_port` (the edge's default when none).
std::variant<EdgeProcess, LaunchError> configure_command(const boost::asio::any_io_executor& executor,
                                                         settings::ConnectionSettings settings,
                                                         std::optional<std::uint16_t> management_port);

}  // namespace kestrune_gui::worker_thread::windows_specifics
