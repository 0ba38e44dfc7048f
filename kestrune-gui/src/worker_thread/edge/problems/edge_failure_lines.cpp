#include "worker_thread/edge/problems/edge_failure_lines.hpp"

#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>

namespace kestrune_gui::worker_thread {

namespace {

using Kind = EdgeProblem::Kind;
using Meaning = EdgeLineSign::Meaning;

// A known line: it holds `first`, and `then` after it when given.
struct KnownLine {
    std::string_view first;
    std::string_view then;
    EdgeLineSign sign;
};

constexpr EdgeLineSign failure(Kind kind) { return {Meaning::Failure, kind}; }
constexpr EdgeLineSign harmless{Meaning::Harmless};

// The edge's own words, as its source prints them (strerror's texts are glibc's).
constexpr std::array known_lines{
    KnownLine{"tuntap ioctl(TUNSETIFF, IFF_TAP) error: Operation not permitted[", {}, failure(Kind::NoTapRight)},
    KnownLine{"tuntap ioctl(TUNSETIFF, IFF_TAP) error: Device or resource busy[", {}, failure(Kind::TapInUse)},
    KnownLine{"tuntap open() error: No such file or directory[2]", {}, failure(Kind::NoTunDevice)},
    KnownLine{"tuntap open() error: Permission denied[13]", {}, failure(Kind::TunNotPermitted)},
    KnownLine{"Unable to read registry: [rc=", {}, failure(Kind::NoTapAdapter)},
    KnownLine{"No Windows tap devices found, did you run tapinstall.exe?", {}, failure(Kind::NoTapAdapter)},
    KnownLine{"Cannot find tap device \"", {}, failure(Kind::NamedTapAdapterMissing)},
    KnownLine{"WARNING: Unable to set device ", " IP address [", failure(Kind::AdapterAddressNotSet)},
    KnownLine{"supernode2sock fails to resolve supernode host ", {}, failure(Kind::SupernodeNameUnresolved)},
    KnownLine{
        "supernode2sock fails to resolve supernode IPv4 address for ", {}, failure(Kind::SupernodeNameUnresolved)},
    KnownLine{"authentication error, MAC or IP address already in use or not released yet by supernode",
              {},
              failure(Kind::AddressInUse)},
    KnownLine{"authentication error, username or password not recognized by supernode",
              {},
              failure(Kind::CredentialsRefused)},
    KnownLine{"ERROR: failed in edge_init", {}, failure(Kind::SetupFailed)},
    // A setcap'd edge (or one run as root) tries setuid(0) and goes on.
    KnownLine{"ERROR: unable to become root [", {}, harmless},
    KnownLine{"WARNING: n2n has not been compiled with libcap-dev", {}, harmless},
    KnownLine{"WARNING: the use of the solitary -", " switch is deprecated", harmless},
    KnownLine{"WARNING: failed to bind to local multicast group ", {}, harmless},
    // Follows a failed address on Windows, which says it all.
    KnownLine{"WARNING: Unable to set device ", " parameters MTU=", harmless},
    KnownLine{"send REGISTER_SUPER to supernode [", "] asking for IP address", {Meaning::AskedSupernode}},
    KnownLine{"received REGISTER_SUPER_ACK from supernode for IP address asignment", {}, {Meaning::SupernodeAnswered}},
    KnownLine{"[OK] edge <<< ================ >>> supernode", {}, {Meaning::SupernodeAnswered}},
};

// Each byte of the known lines has a bit of its own (they hold fewer than
// 64 different bytes); every other byte has none.
constexpr auto byte_bits = [] {
    std::array<std::uint64_t, 256> bits{};
    int next = 0;
    const auto give = [&](std::string_view text) {
        for (const char c : text) {
            auto& bit = bits[static_cast<unsigned char>(c)];
            if (bit == 0 && next < 64) bit = std::uint64_t{1} << next++;
        }
    };
    for (const auto& known : known_lines) {
        give(known.first);
        give(known.then);
    }
    return bits;
}();

// The bits of the bytes the text holds.
constexpr std::uint64_t bytes_in(std::string_view text) {
    std::uint64_t even = 0, odd = 0;
    std::size_t i = 0;
    for (; i + 1 < text.size(); i += 2) {
        even |= byte_bits[static_cast<unsigned char>(text[i])];
        odd |= byte_bits[static_cast<unsigned char>(text[i + 1])];
    }
    if (i < text.size()) even |= byte_bits[static_cast<unsigned char>(text[i])];
    return even | odd;
}

// Every line is asked about every known line: one whose bytes are not all in
// the line is passed over without a search.
constexpr auto known_bytes = [] {
    std::array<std::uint64_t, known_lines.size()> bytes{};
    for (std::size_t i = 0; i < known_lines.size(); ++i)
        bytes[i] = bytes_in(known_lines[i].first) | bytes_in(known_lines[i].then);
    return bytes;
}();

bool holds(std::string_view line, const KnownLine& known) {
    const auto at = line.find(known.first);
    if (at == std::string_view::npos) return false;
    return known.then.empty() || line.find(known.then, at + known.first.size()) != std::string_view::npos;
}

}  // namespace

std::optional<std::string_view> n2n_banner_version(std::string_view line) {
    // src/n2n.c's print_n2n_version, and n2n 1.x's help().
    constexpr std::string_view banner = "Welcome to n2n v.";
    const auto message = edge_message(line);
    if (!message.starts_with(banner)) return std::nullopt;
    auto version = message.substr(banner.size());
    version = version.substr(0, version.find_first_of(" \t"));
    if (version.empty()) return std::nullopt;
    return version;
}

std::optional<EdgeLineSign> read_edge_line(std::string_view line) {
    // An n2n 3 edge that prints its banner has rejected an option: its usage
    // and its end say the rest. Any other version cannot take Kestrune's options.
    if (const auto version = n2n_banner_version(line))
        return version->starts_with("3.") ? std::nullopt : std::optional(failure(Kind::NotN2N3));
    const std::uint64_t in_line = bytes_in(line);
    for (std::size_t i = 0; i < known_lines.size(); ++i)
        if ((known_bytes[i] & ~in_line) == 0 && holds(line, known_lines[i])) return known_lines[i].sign;
    return std::nullopt;
}

std::string_view edge_message(std::string_view line) {
    // "dd/Mon/yyyy hh:mm:ss [file:line] message"
    if (line.size() < 22 || !std::isdigit(static_cast<unsigned char>(line[0])) || line[2] != '/' ||
        line.substr(20, 2) != " [")
        return line;
    const auto end = line.find("] ", 22);
    return end == std::string_view::npos ? line : line.substr(end + 2);
}

bool is_error_line(std::string_view line) {
    const auto message = edge_message(line);
    return message.starts_with("ERROR: ") || message.find("FATAL ERROR") != std::string_view::npos ||
           message.starts_with("Unable to ") || message.starts_with("Cannot ") || message.starts_with("Could not ");
}

}  // namespace kestrune_gui::worker_thread
