/*
 * Holds the wording for problems that arise once the edge has been launched: those its output
 * reveals, and its end without a known cause. Each function builds a new EdgeProblem from its
 * arguments and keeps nothing. A problem is first worded for a running edge; if the edge then
 * ends, after_the_end gives a replacement for the texts that would no longer be true. The kind
 * stays the same through that change, so only the words differ.
 */
#include "worker_thread/edge/problems/problem_texts.hpp"

namespace kestrune_gui::worker_thread {

namespace {

// The result owns its text: `detail` is copied into it, so the line it views may go away
// afterwards. Only SetupFailed and NotN2N3 use `detail`; the other kinds ignore it.
std::string text_for(EdgeProblem::Kind kind, const EdgeLocation& where, std::string_view detail) {
    using Kind = EdgeProblem::Kind;
    switch (kind) {
        case Kind::NoTapRight:
            // The shell form of the path is used here because the user copies this command: a
            // folder with a space in its name would otherwise split into two arguments.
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
        // This text and the next two speak of an edge that still runs ("keeps trying", "Press
        // Stop"). Whoever changes them, or adds another like them, must keep after_the_end in
        // step.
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
            // Without an error line there is no cause to point to, so the advice is just to try
            // again; with one, it is shown in brackets and the ports are named as the thing to
            // check.
            return detail.empty() ? std::string("The edge could not set itself up. Press Start to try again.")
                                  : "The edge could not set itself up (" + std::string(detail) +
                                        "). Check that no other program holds its ports, then press Start.";
        case Kind::NotN2N3:
            // Here `detail` has to be the version alone, not an error line: "1.3.2" gives "This
            // edge is n2n 1.3.2; Kestrune needs n2n 3."
            return "This edge is n2n " + std::string(detail) + "; Kestrune needs n2n 3. Put an n2n 3 edge at " +
                   where.program +
                   " (the README's section on the n2n 3 edge tells where to get one), then press "
                   "Start.";
        // Kinds whose words are made elsewhere, such as EndedByItself or the launch problems,
        // would get this general sentence. So would a new kind that is given no case above,
        // without a compiler warning.
        default: return "The edge could not be started.";
    }
}

}  // namespace

EdgeProblem line_problem(EdgeProblem::Kind kind, const EdgeLocation& where, std::string_view detail) {
    return {kind, text_for(kind, where, detail)};
}

// An empty result means that the text already shown stays true after the end and can be kept: a
// missing TAP adapter, say, is just as missing then.
std::optional<EdgeProblem> after_the_end(const EdgeProblem& shown) {
    using Kind = EdgeProblem::Kind;
    switch (shown.kind) {
        case Kind::SupernodeNameUnresolved:
            return EdgeProblem{shown.kind,
                               "The supernode was not reached: its name could not be looked up. Check this "
                               "computer's internet connection, then press Start."};
        case Kind::SupernodeNotAnswering:
            return EdgeProblem{shown.kind,
                               "The supernode was not reached: it did not answer. Check this computer's internet "
                               "connection and firewall, then press Start."};
        // "Press Stop" is dropped, as there is no longer an edge to stop; the wait remains, since
        // the supernode may still hold the address.
        case Kind::AddressInUse:
            return EdgeProblem{shown.kind,
                               "The supernode refused the edge: its address was still in use there. Wait a minute, "
                               "then press Start."};
        default: return std::nullopt;
    }
}

EdgeProblem ended_by_itself(std::string_view last_error) {
    std::string text = "The edge ended by itself.";
    // The edge's line goes last and as it is, with no full stop added; when there is none, the
    // first sentence stands alone.
    if (!last_error.empty()) text += " Its last error: " + std::string(last_error);
    return {EdgeProblem::Kind::EndedByItself, std::move(text)};
}

}  // namespace kestrune_gui::worker_thread
