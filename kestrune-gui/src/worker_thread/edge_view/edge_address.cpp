/*
 * Cuts the address and the mask out of an output line by their labels, has the same strict parser
 * check both, and joins the address as written with the prefix length counted from the mask's
 * number.
 */
#include "worker_thread/edge_view/edge_address.hpp"

#include <bit>
#include <cstdint>

namespace kestrune_gui::worker_thread {

namespace {

// Four decimal parts of 0..255 without leading zeros.
std::optional<std::uint32_t> ipv4(std::string_view text) {
    std::uint32_t value = 0;
    std::size_t i = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= text.size() || text[i] != '.') return std::nullopt;
            ++i;
        }
        const std::size_t start = i;
        unsigned number = 0;
        // At most three digits are taken, so the number stays below 1000; a fourth digit then
        // fails the check for a dot or for the end of the text.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3)
            number = number * 10 + static_cast<unsigned>(text[i++] - '0');
        if (i == start || number > 255 || (i - start > 1 && text[start] == '0')) return std::nullopt;
        value = value << 8 | number;
    }
    if (i != text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::string> address_from_output_line(std::string_view line) {
    constexpr std::string_view ip_label = "created local tap device IP: ";
    constexpr std::string_view mask_label = ", Mask: ";
    const auto at = line.find(ip_label);
    if (at == std::string_view::npos) return std::nullopt;
    const auto rest = line.substr(at + ip_label.size());
    const auto mask_at = rest.find(mask_label);
    if (mask_at == std::string_view::npos) return std::nullopt;
    const auto address = rest.substr(0, mask_at);
    auto mask_text = rest.substr(mask_at + mask_label.size());
    mask_text = mask_text.substr(0, mask_text.find(','));
    const auto mask = ipv4(mask_text);
    if (!ipv4(address) || !mask) return std::nullopt;
    // A mask is ones, then zeros.
    const int prefix = std::countl_one(*mask);
    if (prefix < 32 && (*mask << prefix) != 0) return std::nullopt;
    return std::string(address) + "/" + std::to_string(prefix);
}

}  // namespace kestrune_gui::worker_thread
