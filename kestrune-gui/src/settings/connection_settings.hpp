#pragma once
#include <string>

namespace kestrune_gui::settings {

// What the edge is started with. A plain value: every holder owns its copy.
struct ConnectionSettings {
    std::string supernode;
    std::string channel;
    std::string key;
    bool direct_to_supernode = false;
    std::string device;

    bool operator==(const ConnectionSettings&) const = default;
};

// The settings this build was made with.
ConnectionSettings built_in_settings();

// Debug text with the key masked: the key's characters and length never show.
std::string debug_text(const ConnectionSettings& settings);

}  // namespace kestrune_gui::settings
