/*
 * Reads a flat object whose texts may hold bare quotes, moving the index i_ forward over the
 * datagram. For each text read() asks text_end(), which looks ahead for a quote that the object's
 * end or another member follows. For other values number() goes first and leaves i_ alone when it
 * fails, so that skip_word() can pass over the same bytes. One break in the structure gives up the
 * whole datagram.
 */
#include "worker_thread/edge_view/management_reply_lenient.hpp"

#include <algorithm>
#include <cctype>
#include <limits>
#include <string>
#include <utility>

namespace kestrune_gui::worker_thread {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Serves a single read, as i_ is not set back; s_ only refers to the caller's bytes, which must
// outlive the reader.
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
            // A name ends at the very next quote; only texts get the look-ahead.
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
                // Only the copy is cut to the limit; i_ still moves past the whole text.
                value = std::string(s_.substr(i_, std::min(end - i_, max_member_text_bytes)));
                i_ = end + 1;
            } else {
                value = number();
                // A nested object or array fails both attempts, because skip_word() stops at its
                // first bracket without moving.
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
            // The loop then demands a quote, so a comma just before the closing brace fails the
            // read.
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
        // In say "hi", ok","id":5} the quotes around hi are passed over, since neither the
        // object's end nor a member's name follows them; the quote after ok ends the text.
        for (auto q = s_.find('"', i_); q != std::string_view::npos; q = s_.find('"', q + 1)) {
            std::size_t j = q + 1;
            while (j < s_.size() && is_blank(s_[j])) ++j;
            if (j < s_.size() && s_[j] == '}') {
                ++j;
                while (j < s_.size() && is_blank(s_[j])) ++j;
                // A quote and brace inside the text do not end it: only blanks may follow the real
                // closing brace.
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
        // The cast is needed because isalnum is undefined for negative char values, which bytes
        // above 127 can be.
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
            // Tested before multiplying, so magnitude cannot wrap: after 1844674407370955161 a
            // digit 5 still fits and a 6 does not. Once false, fits stays false, whatever digits
            // follow.
            if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
                fits = false;
            else
                magnitude = magnitude * 10 + digit;
        }
        // Digits must run up to a blank, a comma, a brace or the end, so 12.5 is no number here
        // and goes to skip_word(), as does a lone minus.
        if (j == digits || (j < s_.size() && !is_blank(s_[j]) && s_[j] != ',' && s_[j] != '}')) return std::nullopt;
        // One that does not fit is passed over as a bare word, as a fraction is.
        constexpr auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
        if (!fits || (negative && magnitude > limit)) return std::nullopt;
        i_ = j;
        if (!negative) return ReplyDatagram::Value(magnitude);
        // The limit is 2^63, the magnitude of the smallest int64; it has no positive int64 to
        // negate, so that value is given directly.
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

}  // namespace

std::optional<ReplyDatagram> read_reply_leniently(std::string_view datagram) { return LenientReader(datagram).read(); }

}  // namespace kestrune_gui::worker_thread
