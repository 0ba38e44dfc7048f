#pragma once
// Management datagrams as n2n 3.1.1's edge prints them (its snprintf formats),
// from fuzzed values.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

namespace kestrune_fuzz {

inline std::string begin_datagram(const std::string& tag, const std::string& cmd) {
    return "{\"_tag\":\"" + tag + "\",\"_type\":\"begin\",\"cmd\":\"" + cmd + "\"}\n";
}
inline std::string end_datagram(const std::string& tag, const std::string& cmd) {
    return "{\"_tag\":\"" + tag + "\",\"_type\":\"end\",\"cmd\":\"" + cmd + "\"}\n";
}

// One peer's row: the description as the peer gave it, unescaped.
struct EdgeRow {
    std::string mode;  // "pSp" or "p2p"
    std::string address;
    std::string description;
    std::int64_t last_seen = 0;
    std::string printed(const std::string& tag, FuzzedDataProvider& in) const {
        const auto number = [&] { return std::to_string(in.ConsumeIntegral<std::int64_t>()); };
        const std::string mac = in.ConsumeBool() ? "" : "5E:B8:66:0C:E2:36";
        return "{\"_tag\":\"" + tag + "\",\"_type\":\"row\",\"mode\":\"" + mode + "\",\"ip4addr\":\"" + address +
               "\",\"purgeable\":" + std::to_string(in.ConsumeIntegral<int>()) +
               ",\"local\":" + std::to_string(in.ConsumeIntegral<int>()) + ",\"macaddr\":\"" + mac +
               "\",\"sockaddr\":\"127.0.0.1:" + std::to_string(in.ConsumeIntegral<std::uint16_t>()) + "\",\"desc\":\"" +
               description + "\",\"last_p2p\":" + number() + ",\n\"last_sent_query\":" + number() +
               ",\n\"last_seen\":" + std::to_string(last_seen) + "}\n";
    }
};

inline EdgeRow edge_row_from(FuzzedDataProvider& in) {
    EdgeRow row;
    row.mode = in.ConsumeBool() ? "p2p" : "pSp";
    if (in.ConsumeIntegralInRange(0, 7) != 0) {
        row.address = std::to_string(in.ConsumeIntegral<std::uint8_t>()) + "." +
                      std::to_string(in.ConsumeIntegral<std::uint8_t>()) + "." +
                      std::to_string(in.ConsumeIntegral<std::uint8_t>()) + "." +
                      std::to_string(in.ConsumeIntegral<std::uint8_t>()) + "/" +
                      std::to_string(in.ConsumeIntegralInRange(0, 32));
    }
    // A C string: anything but NUL. The edge keeps 15 bytes; longer ones test the cut.
    row.description = in.ConsumeRandomLengthString(in.ConsumeBool() ? 15 : 80);
    row.description = row.description.substr(0, row.description.find('\0'));
    row.last_seen = in.ConsumeIntegral<std::int64_t>();
    return row;
}

}  // namespace kestrune_fuzz
