#include "worker_thread/edge/problems/problem_texts.hpp"

namespace kestrune_gui::worker_thread {

namespace {

std::string text_for(EdgeProblem::Kind kind, const EdgeLocation& where, std::string_view detail) {
    using Kind = EdgeProblem::Kind;
    switch (kind) {
        case Kind::NoTapRight:
            return "The edge may not create its network device. Allow it once: sudo setcap cap_net_admin+ep " +
                   where.program_for_shell + ", then press Start.";
        case Kind::TapInUse:
            return "The edge's network device is already in use, by another edge or VPN. End that one, then press "
                   "Start.";
        case Kind::NoTunDevice:
            return "This computer has no TUN/TAP device (/dev/net/tun). Load its driver: sudo modprobe tun, then press "
                   "Start.";
        case Kind::TunNotPermitted:
            return "The edge may not open /dev/net/tun. Allow it: sudo chmod 0666 /dev/net/tun, then press Start.";
        case Kind::NoTapAdapter:
            return "No free TAP network adapter on this computer. Install the TAP-Windows driver (TAP-Windows Adapter "
                   "V9) as administrator, then press Start.";
        case Kind::NamedTapAdapterMissing:
            return "The TAP network adapter the edge asks for is not on this computer, or is in use. Install the "
                   "TAP-Windows driver (TAP-Windows Adapter V9) as administrator, then press Start.";
        case Kind::AdapterAddressNotSet:
            return "The edge may not set the address of its network adapter, so the VPN does not work. Close "
                   "Kestrune and start it again as administrator.";
        case Kind::SupernodeNameUnresolved:
            return "The supernode is not reached: its name cannot be looked up. Check this computer's internet "
                   "connection; the edge keeps trying.";
        case Kind::SupernodeNotAnswering:
            return "The supernode is not reached: it does not answer. Check this computer's internet connection "
                   "and firewall; the edge keeps trying.";
        case Kind::AddressInUse:
            return "The supernode refuses the edge: its address is still in use there. Press Stop, wait a minute, "
                   "then press Start.";
        case Kind::CredentialsRefused:
            return "The supernode does not accept the edge's user name or password. Ask whoever runs the supernode "
                   "to check them.";
        case Kind::SetupFailed:
            return detail.empty() ? std::string("The edge could not set itself up. Press Start to try again.")
                                  : "The edge could not set itself up (" + std::string(detail) +
                                        "). Check that no other program holds its ports, then press Start.";
        default: return "The edge could not be started.";
    }
}

}  // namespace

EdgeProblem line_problem(EdgeProblem::Kind kind, const EdgeLocation& where, std::string_view detail) {
    return {kind, text_for(kind, where, detail)};
}

EdgeProblem ended_by_itself(std::string_view last_error) {
    std::string text = "The edge ended by itself.";
    if (!last_error.empty()) text += " Its last error: " + std::string(last_error);
    return {EdgeProblem::Kind::EndedByItself, std::move(text)};
}

}  // namespace kestrune_gui::worker_thread
