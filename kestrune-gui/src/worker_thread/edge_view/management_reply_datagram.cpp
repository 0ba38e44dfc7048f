#include "worker_thread/edge_view/management_reply_datagram.hpp"

#include <limits>
#include <string>
#include <utility>

#include "worker_thread/edge_view/management_reply_json.hpp"
#include "worker_thread/edge_view/management_reply_lenient.hpp"

namespace kestrune_gui::worker_thread {

namespace {

std::optional<ReplyDatagram> read_members(std::string_view datagram) {
    if (auto read = read_reply_json(datagram)) return read;
    return read_reply_leniently(datagram);
}

// Where a peer's description lies in a row of the edge's peers, from its first
// byte to its closing quote. The edge prints that row in a fixed order, the
// description as the peer gave it, unescaped: its own members before it hold no
// quote, and after it come only its own numbers from "last_p2p" on. So the text
// starts after the first `"desc":"` and ends at the last `","last_p2p":`.
std::optional<std::pair<std::size_t, std::size_t>> find_description(std::string_view datagram) {
    constexpr std::string_view opening = "\"desc\":\"";
    constexpr std::string_view closing = "\",\"last_p2p\":";
    const auto open = datagram.find(opening);
    if (open == std::string_view::npos) return std::nullopt;
    const auto first = open + opening.size();
    const auto close = datagram.rfind(closing);
    if (close == std::string_view::npos || close < first) return std::nullopt;
    return std::pair{first, close};
}

}  // namespace

const std::string* ReplyDatagram::text(std::string_view name) const {
    for (const auto& [key, value] : members)
        if (key == name) return std::get_if<std::string>(&value);
    return nullptr;
}

std::optional<std::int64_t> ReplyDatagram::signed_number(std::string_view name) const {
    for (const auto& [key, value] : members) {
        if (key != name) continue;
        if (auto* v = std::get_if<std::int64_t>(&value)) return *v;
        if (auto* v = std::get_if<std::uint64_t>(&value);
            v && *v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(*v);
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> ReplyDatagram::unsigned_number(std::string_view name) const {
    for (const auto& [key, value] : members) {
        if (key != name) continue;
        if (auto* v = std::get_if<std::uint64_t>(&value)) return *v;
        if (auto* v = std::get_if<std::int64_t>(&value); v && *v >= 0) return static_cast<std::uint64_t>(*v);
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<ReplyDatagram> read_reply_datagram(std::string_view datagram) {
    if (datagram.size() > max_reply_datagram) return std::nullopt;
    const auto description = find_description(datagram);
    if (!description) return read_members(datagram);
    // The row is read with an empty description, so that nothing in the
    // peer's own text can stand for another member; then the text is put in
    // as the edge printed it, no escape decoded.
    std::string row(datagram.substr(0, description->first));
    row.append(datagram.substr(description->second));
    auto read = read_members(row);
    if (!read) return read;
    const auto text = datagram.substr(description->first, description->second - description->first);
    for (auto& [name, value] : read->members) {
        if (name != "desc") continue;
        value = std::string(text.substr(0, max_member_text_bytes));
        break;
    }
    return read;
}

}  // namespace kestrune_gui::worker_thread
