#pragma once
// One datagram of the edge's management replies. Everything in it is outside
// input: the edge prints strings without escaping, so a peer's description can
// make a row that is not JSON; such a row is read leniently, and what cannot be
// read at all is left out while the rest of the reply still counts.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kestrune_gui::worker_thread {

// The edge never sends more than 2048 bytes in one datagram; a larger one is
// not the edge's and is dropped whole.
inline constexpr std::size_t max_reply_datagram = 4096;
// Bounds of one datagram's members as read.
inline constexpr std::size_t max_reply_members = 32;
inline constexpr std::size_t max_member_name_bytes = 32;
inline constexpr std::size_t max_member_text_bytes = 256;

// One datagram: its tag, its type ("begin", "row", "end", "error", ...) and
// its other members that are texts or whole numbers (others are left out).
struct ReplyDatagram {
    using Value = std::variant<std::string, std::int64_t, std::uint64_t>;
    std::string tag;
    std::string type;
    std::vector<std::pair<std::string, Value>> members;

    // The first member of that name when it is a text.
    const std::string* text(std::string_view name) const;
    // The first member of that name when it is a whole number that fits.
    std::optional<std::int64_t> signed_number(std::string_view name) const;
    std::optional<std::uint64_t> unsigned_number(std::string_view name) const;
};

// Reads one datagram as JSON, or leniently where it is not JSON. Nothing when
// it is no object with a "_tag" and a "_type" text, or larger than
// max_reply_datagram.
std::optional<ReplyDatagram> read_reply_datagram(std::string_view datagram);

}  // namespace kestrune_gui::worker_thread
