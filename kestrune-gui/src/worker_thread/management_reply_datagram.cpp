/*
 * Reads a datagram as strict JSON first and leniently only when that gives nothing, and looks up
 * its members by name. Look-ups stop at the first member of the name, whatever its type, so a
 * later duplicate is not consulted. The number look-ups take either stored integer type when the
 * value fits the one asked for.
 */
#include "worker_thread/management_reply_datagram.hpp"

#include <limits>

#include "worker_thread/management_reply_json.hpp"
#include "worker_thread/management_reply_lenient.hpp"

namespace kestrune_gui::worker_thread {

// The pointer leads into members and is good only while that vector stays unchanged.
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
    // Tested before either reader runs, so the size bounds the work of both.
    if (datagram.size() > max_reply_datagram) return std::nullopt;
    if (auto read = read_reply_json(datagram)) return read;
    return read_reply_leniently(datagram);
}

}  // namespace kestrune_gui::worker_thread
