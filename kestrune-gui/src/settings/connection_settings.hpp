#pragma once
#include <string>

namespace kestrune_gui::settings {

// What the edge is started with. A plain value: every holder owns its copy.
struct ConnectionSettings {
    std::string supernode;
    // The n2n community's name (the edge's -c), not a message channel.
    std::string channel;
    std::string key;
    // All traffic relayed through the supernode (the edge's -S), none sent straight to peers.
    bool direct_to_supernode = false;
    // The TAP device's name; empty: the system picks one.
    std::string device;

    bool operator==(const ConnectionSettings&) const = default;
};

// The settings this build was made with.
ConnectionSettings built_in_settings();

// Debug text with the key masked: the key's characters and length never show.
std::string debug_text(const ConnectionSettings& settings);

}  // namespace kestrune_gui::settings
