/*
 * Builds the edge's command from the connection settings, refuses values that cannot be passed on
 * whole, and launches the process. Arguments and key travel in separate fields of the command, so
 * each has its own check before the launch.
 */
#include "worker_thread/windows_specifics/configure_command.hpp"

#include <algorithm>

namespace kestrune_gui::worker_thread::windows_specifics {

std::vector<std::string> edge_arguments(const settings::ConnectionSettings& settings,
                                        std::optional<std::uint16_t> management_port) {
    std::vector<std::string> args{"-c", settings.channel, "-l", settings.supernode, "-v", "-d", settings.device};
    if (settings.direct_to_supernode) args.emplace_back("-S");
    // Port 5000 adds the two arguments "-t" and "5000"; without a port neither is added.
    if (management_port) args.insert(args.end(), {"-t", std::to_string(*management_port)});
    for (auto& extra : platform_edge_arguments()) args.push_back(std::move(extra));
    return args;
}

std::variant<EdgeProcess, LaunchError> configure_command(const boost::asio::any_io_executor& executor,
                                                         settings::ConnectionSettings settings,
                                                         std::optional<std::uint16_t> management_port) {
    // Braced initialisers run left to right, so the arguments are built before the key is moved
    // out of `settings`.
    EdgeCommand command{edge_arguments(settings, management_port), std::move(settings.key), management_port};
    // A NUL would cut a value short on its way to the edge.
    const auto has_nul = [](const std::string& s) { return s.find('\0') != std::string::npos; };
    // Covers the platform's arguments too. The message does not repeat the value.
    if (std::any_of(command.arguments.begin(), command.arguments.end(), has_nul))
        return LaunchError{"a setting holds a NUL character"};
    if (has_nul(command.key)) return LaunchError{"the key holds a NUL character"};
    return EdgeProcess::launch(executor, command);
}

}  // namespace kestrune_gui::worker_thread::windows_specifics
