// The edge's address line is read as the system reads IPv4 addresses
// (inet_pton): the address and the mask are taken exactly when the system
// takes both and the mask is ones, then zeros.
#include <arpa/inet.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <string>

#include "fuzz_check.hpp"
#include "worker_thread/edge_view/edge_address.hpp"

using kestrune_fuzz::check;

namespace {

constexpr std::string_view ip_label = "created local tap device IP: ";
constexpr std::string_view mask_label = ", Mask: ";

std::optional<std::uint32_t> system_ipv4(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return std::nullopt;  // the system would stop there
    in_addr address{};
    if (inet_pton(AF_INET, std::string(text).c_str(), &address) != 1) return std::nullopt;
    return ntohl(address.s_addr);
}

std::optional<std::string> expected_address(std::string_view line) {
    const auto at = line.find(ip_label);
    if (at == std::string_view::npos) return std::nullopt;
    const auto rest = line.substr(at + ip_label.size());
    const auto mask_at = rest.find(mask_label);
    if (mask_at == std::string_view::npos) return std::nullopt;
    const auto address = rest.substr(0, mask_at);
    auto mask_text = rest.substr(mask_at + mask_label.size());
    mask_text = mask_text.substr(0, mask_text.find(','));
    const auto mask = system_ipv4(mask_text);
    if (!system_ipv4(address) || !mask) return std::nullopt;
    const int prefix = std::countl_one(*mask);
    if (prefix < 32 && (*mask << prefix) != 0) return std::nullopt;
    return std::string(address) + "/" + std::to_string(prefix);
}

// An IPv4-like text: mostly dotted numbers, now and then with a leading zero,
// a part too many or too few, or a number too large.
std::string dotted(FuzzedDataProvider& in) {
    if (in.ConsumeBool()) return in.ConsumeRandomLengthString(24);
    const int parts = in.ConsumeIntegralInRange(3, 5);
    std::string text;
    for (int i = 0; i < parts; ++i) {
        if (i) text += '.';
        if (in.ConsumeIntegralInRange(0, 15) == 0) text += '0';
        text += std::to_string(in.ConsumeIntegralInRange(0, 300));
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    std::string line;
    if (in.ConsumeBool()) {
        line = in.ConsumeRemainingBytesAsString();
    } else {
        // The edge's own form, with fuzzed parts.
        line = in.ConsumeRandomLengthString(40) + std::string(ip_label) + dotted(in) + std::string(mask_label);
        if (in.ConsumeBool()) {
            const int ones = in.ConsumeIntegralInRange(0, 32);
            const std::uint32_t mask = ones == 0 ? 0 : ~std::uint32_t{0} << (32 - ones);
            line += std::to_string(mask >> 24) + "." + std::to_string(mask >> 16 & 255) + "." +
                    std::to_string(mask >> 8 & 255) + "." + std::to_string(mask & 255);
        } else {
            line += dotted(in);
        }
        line += in.ConsumeRemainingBytesAsString();
    }
    check(kestrune_gui::worker_thread::address_from_output_line(line) == expected_address(line),
          "the address agrees with the system's reading");
    return 0;
}
