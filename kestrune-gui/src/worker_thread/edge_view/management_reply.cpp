#include "worker_thread/edge_view/management_reply.hpp"

#include <boost/json/basic_parser_impl.hpp>

#include <algorithm>
#include <cctype>
#include <limits>

#include "text/utf8.hpp"

namespace kestrune_gui::worker_thread {

namespace {

using boost::system::error_code;

// Appends to `to` what still fits under `max_bytes`.
void append_bounded(std::string& to, std::string_view part, std::size_t max_bytes) {
    if (to.size() < max_bytes) to.append(part.substr(0, max_bytes - to.size()));
}

// Fills a ReplyDatagram from a flat JSON object: members of the root object
// that are texts or whole numbers; nested values, and numbers that are not
// whole or do not fit 64 bits, are passed over.
class DatagramHandler {
public:
    static constexpr std::size_t max_object_size = static_cast<std::size_t>(-1);
    static constexpr std::size_t max_array_size = static_cast<std::size_t>(-1);
    static constexpr std::size_t max_key_size = static_cast<std::size_t>(-1);
    static constexpr std::size_t max_string_size = static_cast<std::size_t>(-1);

    ReplyDatagram& result() { return out_; }

    bool on_document_begin(error_code&) { return true; }
    bool on_document_end(error_code&) { return true; }
    bool on_object_begin(error_code&) {
        if (depth_ == 1) key_.clear();  // a nested value: passed over
        ++depth_;
        return true;
    }
    bool on_object_end(std::size_t, error_code&) {
        --depth_;
        return true;
    }
    bool on_array_begin(error_code& ec) {
        if (depth_ == 0) return fail(ec);
        if (depth_ == 1) key_.clear();
        ++depth_;
        return true;
    }
    bool on_array_end(std::size_t, error_code&) {
        --depth_;
        return true;
    }
    bool on_key_part(std::string_view part, std::size_t, error_code&) {
        if (depth_ == 1) append_bounded(key_, part, max_member_name_bytes + 1);
        return true;
    }
    bool on_key(std::string_view part, std::size_t, error_code&) {
        if (depth_ == 1) append_bounded(key_, part, max_member_name_bytes + 1);
        return true;
    }
    bool on_string_part(std::string_view part, std::size_t, error_code&) {
        if (depth_ == 1) append_bounded(text_, part, max_member_text_bytes);
        return true;
    }
    bool on_string(std::string_view part, std::size_t, error_code& ec) {
        if (depth_ == 0) return fail(ec);
        if (depth_ == 1) {
            append_bounded(text_, part, max_member_text_bytes);
            member(std::exchange(text_, {}));
        }
        return true;
    }
    bool on_number_part(std::string_view, error_code&) { return true; }
    bool on_int64(std::int64_t v, std::string_view, error_code& ec) { return scalar(ReplyDatagram::Value(v), ec); }
    bool on_uint64(std::uint64_t v, std::string_view, error_code& ec) { return scalar(ReplyDatagram::Value(v), ec); }
    bool on_double(double, std::string_view, error_code& ec) { return scalar(std::nullopt, ec); }
    bool on_bool(bool, error_code& ec) { return scalar(std::nullopt, ec); }
    bool on_null(error_code& ec) { return scalar(std::nullopt, ec); }
    bool on_comment_part(std::string_view, error_code&) { return true; }
    bool on_comment(std::string_view, error_code&) { return true; }

private:
    static bool fail(error_code& ec) {
        ec = boost::json::error::syntax;
        return false;
    }
    bool scalar(std::optional<ReplyDatagram::Value> value, error_code& ec) {
        if (depth_ == 0) return fail(ec);
        if (depth_ == 1) {
            if (value) member(std::move(*value));
            else key_.clear();
        }
        return true;
    }
    void member(ReplyDatagram::Value value) {
        auto name = std::exchange(key_, {});
        if (name.size() > max_member_name_bytes) return;
        if (name == "_tag" || name == "_type") {
            // The first text counts.
            auto* text = std::get_if<std::string>(&value);
            bool& seen = name == "_tag" ? seen_tag_ : seen_type_;
            if (text && !seen) (name == "_tag" ? out_.tag : out_.type) = std::move(*text);
            seen = seen || text;
            return;
        }
        if (out_.members.size() < max_reply_members) out_.members.emplace_back(std::move(name), std::move(value));
    }

    int depth_ = 0;
    std::string key_;
    std::string text_;
    bool seen_tag_ = false;
    bool seen_type_ = false;
    ReplyDatagram out_;

public:
    bool has_tag_and_type() const { return seen_tag_ && seen_type_; }
};

std::optional<ReplyDatagram> read_as_json(std::string_view datagram) {
    boost::json::parse_options options;
    options.allow_invalid_utf8 = true;
    options.max_depth = 8;
    boost::json::basic_parser<DatagramHandler> parser{options};
    error_code ec;
    const auto consumed = parser.write_some(false, datagram.data(), datagram.size(), ec);
    if (ec || consumed != datagram.size() || !parser.done() || !parser.handler().has_tag_and_type())
        return std::nullopt;
    return std::move(parser.handler().result());
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A reader for what the edge prints: a flat object of "name":value members
// whose texts are not escaped. A text ends at the quote that is followed by
// the next member's "name": or by the object's end; numbers are read as
// they stand. Anything else makes the datagram unreadable.
class LenientReader {
public:
    explicit LenientReader(std::string_view s) : s_(s) {}

    std::optional<ReplyDatagram> read() {
        skip_blanks();
        if (!take('{')) return std::nullopt;
        ReplyDatagram out;
        bool seen_tag = false, seen_type = false;
        skip_blanks();
        if (take('}')) return finish(out, seen_tag && seen_type);
        for (;;) {
            skip_blanks();
            if (!take('"')) return std::nullopt;
            const auto name_end = s_.find('"', i_);
            if (name_end == std::string_view::npos) return std::nullopt;
            const std::string_view name = s_.substr(i_, name_end - i_);
            i_ = name_end + 1;
            skip_blanks();
            if (!take(':')) return std::nullopt;
            skip_blanks();
            std::optional<ReplyDatagram::Value> value;
            if (take('"')) {
                const auto end = text_end();
                if (end == std::string_view::npos) return std::nullopt;
                value = std::string(s_.substr(i_, std::min(end - i_, max_member_text_bytes)));
                i_ = end + 1;
            } else {
                value = number();
                if (!value && !skip_word()) return std::nullopt;
            }
            if (name == "_tag" || name == "_type") {
                auto* text = value ? std::get_if<std::string>(&*value) : nullptr;
                bool& seen = name == "_tag" ? seen_tag : seen_type;
                if (text && !seen) (name == "_tag" ? out.tag : out.type) = std::move(*text);
                seen = seen || text;
            } else if (value && name.size() <= max_member_name_bytes && out.members.size() < max_reply_members) {
                out.members.emplace_back(std::string(name), std::move(*value));
            }
            skip_blanks();
            if (take(',')) continue;
            if (take('}')) return finish(out, seen_tag && seen_type);
            return std::nullopt;
        }
    }

private:
    std::optional<ReplyDatagram> finish(ReplyDatagram& out, bool complete) {
        skip_blanks();
        if (!complete || i_ != s_.size()) return std::nullopt;
        return std::move(out);
    }
    void skip_blanks() {
        while (i_ < s_.size() && is_blank(s_[i_])) ++i_;
    }
    bool take(char c) {
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    // The closing quote of the text that starts at i_.
    std::size_t text_end() const {
        for (auto q = s_.find('"', i_); q != std::string_view::npos; q = s_.find('"', q + 1)) {
            std::size_t j = q + 1;
            while (j < s_.size() && is_blank(s_[j])) ++j;
            if (j < s_.size() && s_[j] == '}') {
                ++j;
                while (j < s_.size() && is_blank(s_[j])) ++j;
                if (j == s_.size()) return q;
                continue;
            }
            if (j >= s_.size() || s_[j] != ',') continue;
            ++j;
            while (j < s_.size() && is_blank(s_[j])) ++j;
            if (j < s_.size() && s_[j] == '"' && next_is_name(j + 1)) return q;
        }
        return std::string_view::npos;
    }
    // s_[from..] is a member name: word characters, a quote, then a colon.
    bool next_is_name(std::size_t from) const {
        std::size_t j = from;
        while (j < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[j])) || s_[j] == '_' || s_[j] == '.')) ++j;
        if (j == from || j >= s_.size() || s_[j] != '"') return false;
        ++j;
        while (j < s_.size() && is_blank(s_[j])) ++j;
        return j < s_.size() && s_[j] == ':';
    }
    // A whole number; nothing (and i_ unchanged) when it is none or does not fit.
    std::optional<ReplyDatagram::Value> number() {
        std::size_t j = i_;
        const bool negative = j < s_.size() && s_[j] == '-';
        if (negative) ++j;
        const std::size_t digits = j;
        std::uint64_t magnitude = 0;
        bool fits = true;
        for (; j < s_.size() && s_[j] >= '0' && s_[j] <= '9'; ++j) {
            const auto digit = static_cast<std::uint64_t>(s_[j] - '0');
            if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) fits = false;
            else magnitude = magnitude * 10 + digit;
        }
        if (j == digits || (j < s_.size() && !is_blank(s_[j]) && s_[j] != ',' && s_[j] != '}')) return std::nullopt;
        i_ = j;
        if (!fits) return std::nullopt;
        if (!negative) return ReplyDatagram::Value(magnitude);
        constexpr auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
        if (magnitude > limit) return std::nullopt;
        return ReplyDatagram::Value(magnitude == limit ? std::numeric_limits<std::int64_t>::min()
                                                       : -static_cast<std::int64_t>(magnitude));
    }
    // Passes over a bare value (true, a fraction, a number too large).
    bool skip_word() {
        const std::size_t from = i_;
        while (i_ < s_.size() && !is_blank(s_[i_]) && s_[i_] != ',' && s_[i_] != '}' && s_[i_] != '"' &&
               s_[i_] != '{' && s_[i_] != '[')
            ++i_;
        return i_ != from;
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

std::string_view type_of(ManagementCommand command) { return command_name(command); }

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

std::string_view command_name(ManagementCommand command) {
    switch (command) {
    case ManagementCommand::Timestamps: return "timestamps";
    case ManagementCommand::Edges: return "edges";
    case ManagementCommand::Packetstats: return "packetstats";
    }
    return "";
}

std::string management_request(std::string_view tag, ManagementCommand command) {
    return "r " + std::string(tag) + " " + std::string(command_name(command));
}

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
    if (auto read = read_as_json(datagram)) return read;
    return LenientReader(datagram).read();
}

std::string displayable(std::string_view text, std::size_t max_bytes) {
    std::string out(text.substr(0, max_bytes));
    // Not inside a sequence: a character the cut would split goes whole.
    if (text.size() > max_bytes) out.resize(utf8_whole_prefix(out));
    repair_utf8(out);
    std::string shown;
    shown.reserve(out.size());
    for (const char c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) shown += replacement_character;
        else shown += c;
    }
    return shown;
}

ManagementReply::ManagementReply(ManagementCommand command, std::string tag)
    : command_(command), tag_(std::move(tag)) {
    switch (command) {
    case ManagementCommand::Timestamps: content_ = TimestampsReply{}; break;
    case ManagementCommand::Edges: content_ = EdgesReply{}; break;
    case ManagementCommand::Packetstats: content_ = PacketstatsReply{}; break;
    }
}

bool ManagementReply::take(std::string_view datagram) {
    const auto read = read_reply_datagram(datagram);
    if (read) return take(*read);
    unreadable();
    return false;
}

void ManagementReply::unreadable() {
    if (state_ != State::Rows) return;
    if (auto* edges = std::get_if<EdgesReply>(&content_)) ++edges->left_out;
}

bool ManagementReply::take(const ReplyDatagram& datagram) {
    const auto* read = &datagram;
    if (read->tag != tag_) return false;
    if (finished()) return true;
    if (read->type == "error") {
        state_ = State::Failed;
    } else if (read->type == "begin") {
        const auto* cmd = read->text("cmd");
        state_ = state_ == State::Waiting && cmd && *cmd == type_of(command_) ? State::Rows : State::Failed;
    } else if (read->type == "end") {
        state_ = state_ == State::Rows ? State::Complete : State::Failed;
    } else if (read->type == "row" && state_ == State::Rows) {
        take_row(*read);
    }
    return true;
}

void ManagementReply::take_row(const ReplyDatagram& row) {
    if (auto* timestamps = std::get_if<TimestampsReply>(&content_)) {
        timestamps->last_super = std::max<std::int64_t>(0, row.signed_number("last_super").value_or(0));
    } else if (auto* edges = std::get_if<EdgesReply>(&content_)) {
        if (edges->peers.size() >= max_peer_rows) {
            ++edges->left_out;
            return;
        }
        PeerView peer;
        if (const auto* address = row.text("ip4addr")) peer.address = displayable(*address, max_address_bytes);
        if (const auto* desc = row.text("desc")) peer.description = displayable(*desc, max_description_bytes);
        const auto* mode = row.text("mode");
        peer.direct = mode && *mode == "p2p";
        peer.last_seen = std::max<std::int64_t>(0, row.signed_number("last_seen").value_or(0));
        edges->peers.push_back(std::move(peer));
    } else if (auto* stats = std::get_if<PacketstatsReply>(&content_)) {
        // Data packets go either directly or through the supernode; the
        // broadcast row counts a part of the supernode's again, and the
        // cipher's row ("transop") the same packets once more.
        const auto* path = row.text("type");
        if (!path || (*path != "p2p" && *path != "super")) return;
        stats->sent = saturating_add(stats->sent, row.unsigned_number("tx_pkt").value_or(0));
        stats->received = saturating_add(stats->received, row.unsigned_number("rx_pkt").value_or(0));
    }
}

}  // namespace kestrune_gui::worker_thread
