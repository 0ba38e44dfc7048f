/*
 * Reads one datagram with Boost.JSON's event parser, so no document tree is built. The handler
 * counts nesting depth and keeps only what lies at depth 1: a key gathers in key_, a string in
 * text_, and member() takes both and files the value. The result counts only when the parser took
 * the whole input without error and both header texts were seen.
 */
#include "worker_thread/edge_view/management_reply_json.hpp"

#include <boost/json/basic_parser_impl.hpp>

#include <string>
#include <utility>

#include "worker_thread/json_handler_base.hpp"

namespace kestrune_gui::worker_thread {

namespace {

// Appends to `to` what still fits under `max_bytes`.
void append_bounded(std::string& to, std::string_view part, std::size_t max_bytes) {
    // The size test keeps the subtraction from wrapping; with 250 of 256 bytes held, 6 more are
    // taken and the rest dropped.
    if (to.size() < max_bytes) to.append(part.substr(0, max_bytes - to.size()));
}

// Fills a ReplyDatagram from a flat JSON object: members of the root object
// that are texts or whole numbers; nested values, and numbers that are not
// whole or do not fit 64 bits, are passed over.
class DatagramHandler : public JsonHandlerBase {
public:
    ReplyDatagram& result() { return out_; }

    bool on_object_begin(error_code&) {
        // No call to member() will take this key, and the next key would be appended to it if it
        // stayed.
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
        // One byte beyond the limit is kept, so that member() can tell a name that is too long
        // from one of exactly 32 bytes.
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
    // Boost.JSON reports a uint64 only for numbers above the int64 range, so 5 arrives here as an
    // int64.
    bool on_int64(std::int64_t v, std::string_view, error_code& ec) { return scalar(ReplyDatagram::Value(v), ec); }
    bool on_uint64(std::uint64_t v, std::string_view, error_code& ec) { return scalar(ReplyDatagram::Value(v), ec); }
    bool on_double(double, std::string_view, error_code& ec) { return scalar(std::nullopt, ec); }
    bool on_bool(bool, error_code& ec) { return scalar(std::nullopt, ec); }
    bool on_null(error_code& ec) { return scalar(std::nullopt, ec); }

private:
    bool scalar(std::optional<ReplyDatagram::Value> value, error_code& ec) {
        if (depth_ == 0) return fail(ec);
        if (depth_ == 1) {
            if (value)
                member(std::move(*value));
            else
                key_.clear();
        }
        return true;
    }
    void member(ReplyDatagram::Value value) {
        // Taking the key out first leaves key_ empty for the next member on every path below, the
        // early returns included.
        auto name = std::exchange(key_, {});
        if (name.size() > max_member_name_bytes) return;
        if (name == "_tag" || name == "_type") {
            // The first text counts.
            auto* text = std::get_if<std::string>(&value);
            bool& seen = name == "_tag" ? seen_tag_ : seen_type_;
            // A number under either name is dropped without being marked as seen, so a later text
            // can still fill the field.
            if (text && !seen) (name == "_tag" ? out_.tag : out_.type) = std::move(*text);
            seen = seen || text;
            return;
        }
        // Members past the limit are dropped but parsing goes on, so a header text that comes late
        // still counts.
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

}  // namespace

std::optional<ReplyDatagram> read_reply_json(std::string_view datagram) {
    boost::json::parse_options options;
    options.allow_invalid_utf8 = true;
    options.max_depth = 8;
    boost::json::basic_parser<DatagramHandler> parser{options};
    boost::system::error_code ec;
    // The false says that no more input follows, so a document that breaks off is an error; a
    // consumed count below the size means that bytes follow the document.
    const auto consumed = parser.write_some(false, datagram.data(), datagram.size(), ec);
    if (ec || consumed != datagram.size() || !parser.done() || !parser.handler().has_tag_and_type())
        return std::nullopt;
    return std::move(parser.handler().result());
}

}  // namespace kestrune_gui::worker_thread
