// The readers of one management datagram. Whatever comes, what is read stays
// within the datagram's bounds. A flat object written as JSON is read back by
// the strict reader member for member; the same object printed as the edge
// prints it (texts unescaped, without quotes) is read back by the lenient one.
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>
#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <limits>
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "worker_thread/edge_view/management_reply_datagram.hpp"
#include "worker_thread/edge_view/management_reply_json.hpp"
#include "worker_thread/edge_view/management_reply_lenient.hpp"

using kestrune_fuzz::check;
namespace wt = kestrune_gui::worker_thread;

namespace {

// An empty result passes: a reader may refuse a datagram, and only what it did read has bounds to
// keep.
void check_bounds(const std::optional<wt::ReplyDatagram>& read) {
    if (!read) return;
    check(read->members.size() <= wt::max_reply_members, "no more members than the bound");
    check(read->tag.size() <= wt::max_member_text_bytes && read->type.size() <= wt::max_member_text_bytes,
          "tag and type within the text bound");
    for (const auto& [name, value] : read->members) {
        check(name.size() <= wt::max_member_name_bytes, "names within their bound");
        // The tag and type have fields of their own, so finding them here too would mean they were
        // read twice.
        check(name != "_tag" && name != "_type", "tag and type are not members");
        if (const auto* text = std::get_if<std::string>(&value))
            check(text->size() <= wt::max_member_text_bytes, "texts within their bound");
    }
}

// One member as written: a text, a whole number (its magnitude and sign), or
// a value the readers pass over.
struct Member {
    // The order matters: members_from casts 0 to 1 to a Kind for edge-like objects and 0 to 5 for
    // JSON, so Text and Number must stay first.
    enum Kind { Text, Number, Fraction, Bool, Null, Nested } kind;
    std::string name;
    std::string text;
    // Kept apart from the sign so that one member can hold anything from -(2^64 - 1) to 2^64 - 1,
    // a span that no 64-bit type covers.
    std::uint64_t magnitude = 0;
    bool negative = false;
};

// The negative side reaches one further: magnitude 2^63 fits with a minus sign, but without one
// the largest is 2^63 - 1.
bool fits_signed(const Member& m) {
    return m.negative ? m.magnitude <= std::uint64_t{1} << 63
                      : m.magnitude <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
}

// Asks for the member as text, signed and unsigned, whatever its kind, so a value that also shows
// up as another type breaks the property named by `which`.
void check_member(const wt::ReplyDatagram& read, const Member& m, const char* which) {
    const std::string* text = read.text(m.name);
    const auto as_signed = read.signed_number(m.name);
    const auto as_unsigned = read.unsigned_number(m.name);
    switch (m.kind) {
        case Member::Text:
            // A text over the bound is expected cut to its first bytes, not refused.
            check(text && *text == m.text.substr(0, wt::max_member_text_bytes), which);
            check(!as_signed && !as_unsigned, which);
            break;
        case Member::Number:
            check(!text, which);
            // Minus zero goes to the other branch, where it must read as plain 0, both signed and
            // unsigned.
            if (m.negative && m.magnitude != 0) {
                // Magnitude 5 gives -5 and 2^63 + 1 gives nothing. 2^63 is named as the minimum
                // because its positive counterpart does not exist in std::int64_t, so it cannot be
                // made by negating.
                check(as_signed == (fits_signed(m)
                                        ? std::optional<std::int64_t>(m.magnitude == std::uint64_t{1} << 63
                                                                          ? std::numeric_limits<std::int64_t>::min()
                                                                          : -static_cast<std::int64_t>(m.magnitude))
                                        : std::nullopt),
                      which);
                check(!as_unsigned, which);
            } else {
                // The unsigned reading holds the whole range; the signed one stops at 2^63 - 1, so
                // 2^63 must be readable as unsigned only.
                check(as_unsigned == m.magnitude, which);
                check(as_signed == (fits_signed(m) ? std::optional<std::int64_t>(static_cast<std::int64_t>(m.magnitude))
                                                   : std::nullopt),
                      which);
            }
            break;
        // Fraction, Bool, Null and Nested: the datagram is still read, but asking for such a
        // member gives nothing.
        default: check(!text && !as_signed && !as_unsigned, which);
    }
}

// The count leaves out "_tag" and "_type", which the caller writes besides, so the largest object
// has max_reply_members + 2 members.
std::vector<Member> members_from(FuzzedDataProvider& in, bool edge_like) {
    std::vector<Member> members;
    const std::size_t count = in.ConsumeIntegralInRange<std::size_t>(0, wt::max_reply_members);
    for (std::size_t i = 0; i < count; ++i) {
        Member m{static_cast<Member::Kind>(in.ConsumeIntegralInRange(0, edge_like ? 1 : 5)), {}, {}, 0, false};
        // Distinct names of word characters, as the edge's are.
        m.name = "m" + std::to_string(i) + "_" + in.ConsumeRandomLengthString(8);
        // The index ends at the first underscore, so "m1_" and "m12_" differ whatever follows.
        // check_member looks members up by name, and a repeated name would overwrite the earlier
        // one in the JSON object.
        for (char& c : m.name)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') c = '_';
        // Cuts the random tail first; names stay distinct as long as the bound leaves the index
        // prefix whole.
        m.name.resize(std::min(m.name.size(), wt::max_member_name_bytes));
        m.text = in.ConsumeRandomLengthString(300);
        // Edge-like texts are written without escaping, so a quote inside would end the text
        // early. Backslashes and line breaks stay in.
        if (edge_like)
            for (char& c : m.text)
                if (c == '"') c = '\'';
        // The shift spreads the sizes: by 0 the full 64 bits remain, by 56 at most 255, by 63 only
        // 0 or 1.
        m.magnitude = in.ConsumeIntegral<std::uint64_t>() >> in.ConsumeIntegralInRange(0, 63);
        m.negative = in.ConsumeBool();
        // JSON gets the numbers it can hold: one too small for 64 bits is written positive.
        if (!edge_like && !fits_signed(m)) m.negative = false;
        members.push_back(std::move(m));
    }
    return members;
}

// Can print "-0" and numbers below the signed minimum; check_member has an expected reading for
// both.
std::string number_text(const Member& m) { return (m.negative ? "-" : "") + std::to_string(m.magnitude); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const int mode = in.ConsumeIntegralInRange(0, 2);
    if (mode == 0) {
        // Raw bytes have no known content to compare with, so only the bounds are checked, on all
        // three readers.
        const std::string datagram = in.ConsumeRemainingBytesAsString();
        check_bounds(wt::read_reply_datagram(datagram));
        check_bounds(wt::read_reply_json(datagram));
        check_bounds(wt::read_reply_leniently(datagram));
        return 0;
    }
    const bool edge_like = mode == 2;
    std::string tag = in.ConsumeRandomLengthString(12), type = in.ConsumeRandomLengthString(12);
    if (edge_like) {
        for (std::string* s : {&tag, &type})
            for (char& c : *s)
                if (c == '"') c = '\'';
    }
    const auto members = members_from(in, edge_like);
    std::string written;
    if (!edge_like) {
        boost::json::object object;
        object["_tag"] = tag;
        object["_type"] = type;
        for (const auto& m : members) {
            switch (m.kind) {
                case Member::Text: object[m.name] = m.text; break;
                case Member::Number:
                    // members_from has already cleared the sign of numbers below the minimum, so
                    // the other branch gets only minus zero and positive numbers, stored unsigned
                    // to keep values above 2^63 - 1.
                    if (m.negative && m.magnitude != 0 && fits_signed(m))
                        object[m.name] = m.magnitude == std::uint64_t{1} << 63
                                             ? std::numeric_limits<std::int64_t>::min()
                                             : -static_cast<std::int64_t>(m.magnitude);
                    else
                        object[m.name] = m.magnitude;
                    break;
                case Member::Fraction: object[m.name] = 0.5; break;
                case Member::Bool: object[m.name] = true; break;
                case Member::Null: object[m.name] = nullptr; break;
                case Member::Nested:
                    // The inner "_tag" must not replace the root one; the comparison of tags below
                    // would show it.
                    object[m.name] = boost::json::array{1, "x", boost::json::object{{"_tag", "no"}}};
                    break;
            }
        }
        written = boost::json::serialize(object);
    } else {
        // As the edge prints: no escaping, now and then a line break before a member.
        const auto blank = [&] { return in.ConsumeBool() ? "" : "\n"; };
        written = "{\"_tag\":\"" + tag + "\",\"_type\":\"" + type + "\"";
        for (const auto& m : members) {
            written += std::string(",") + blank() + "\"" + m.name + "\":";
            written += m.kind == Member::Text ? "\"" + m.text + "\"" : number_text(m);
        }
        written += "}\n";
    }
    const auto read = edge_like ? wt::read_reply_leniently(written) : wt::read_reply_json(written);
    check_bounds(read);
    // Must come before the checks below, which dereference the result; check aborts when it is
    // empty.
    check(read.has_value(),
          edge_like ? "the lenient reader reads what the edge prints" : "the strict reader reads JSON");
    check(read->tag == tag.substr(0, wt::max_member_text_bytes) &&
              read->type == type.substr(0, wt::max_member_text_bytes),
          "tag and type read back");
    for (const auto& m : members)
        check_member(*read, m, edge_like ? "lenient member read back" : "strict member read back");
    return 0;
}
