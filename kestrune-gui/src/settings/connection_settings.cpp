/*
 * Fills the settings from the constants of build_config and writes a settings value out as one
 * line of debug text. The free text goes through debug_quote, so a quote or line break in a name
 * cannot blur where a field ends.
 */
#include "settings/connection_settings.hpp"

#include "build_config/build_config.hpp"
#include "settings/debug_quote.hpp"

namespace kestrune_gui::settings {

ConnectionSettings built_in_settings() {
    return ConnectionSettings{
        .supernode = std::string(build_config::supernode),
        .channel = std::string(build_config::channel),
        .key = std::string(build_config::key),
        .direct_to_supernode = false,
        .device = std::string(build_config::device),
    };
}

std::string debug_text(const ConnectionSettings& s) {
    std::string out = "ConnectionSettings { supernode: ";
    out += debug_quote(s.supernode);
    out += ", channel: ";
    out += debug_quote(s.channel);
    out += ", key: ";
    // The constant stands in for s.key, which is not read here at all.
    out += key_mask;
    out += ", direct_to_supernode: ";
    out += s.direct_to_supernode ? "true" : "false";
    out += ", device: ";
    out += debug_quote(s.device);
    out += " }";
    return out;
}

}  // namespace kestrune_gui::settings
