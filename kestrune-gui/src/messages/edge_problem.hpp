#pragma once
#include <string>

// The worker's module name, kept for these records that both threads share.
namespace kestrune_gui::worker_thread {

// Why the VPN does not work, as the window shows it: what is wrong, in words
// a user understands, and the one thing to do.
struct EdgeProblem {
    enum class Kind {
        // The edge could not be launched.
        NoProgram,
        NotExecutable,
        NotForThisSystem,
        // The program is there, but what runs it is not: its ELF loader or
        // its #! line's interpreter is missing.
        LoaderMissing,
        // Its file system does not allow running programs (mounted noexec).
        NoExecMount,
        LaunchFailed,
        // Linux: the TAP device.
        NoTapRight,
        TapInUse,
        NoTunDevice,
        TunNotPermitted,
        // Windows: the TAP adapter.
        NoTapAdapter,
        NamedTapAdapterMissing,
        AdapterAddressNotSet,
        // The supernode.
        SupernodeNameUnresolved,
        SupernodeNotAnswering,
        AddressInUse,
        CredentialsRefused,
        // The edge itself.
        SetupFailed,
        EndedByItself,
        // An edge of another n2n version (1.x), which cannot take Kestrune's options.
        NotN2N3,
    };
    Kind kind;
    std::string text;

    // The edge only waits for a supernode it has not reached: it does not
    // answer its management port meanwhile, and may still get through.
    bool supernode_not_reached() const {
        return kind == Kind::SupernodeNameUnresolved || kind == Kind::SupernodeNotAnswering;
    }
    bool operator==(const EdgeProblem&) const = default;
};

}  // namespace kestrune_gui::worker_thread
