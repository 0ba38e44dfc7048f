// The version document's strict reader takes exactly the documents with one
// root "version" string (or an array of one string): a document built with a
// known number of root "version" members of known kinds is taken exactly when
// there is one and it is a string; and whatever it takes, Boost.JSON's own
// parser reads as JSON with that string in that place.
#include <boost/json/parse.hpp>
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "fuzz_check.hpp"
#include "worker_thread/update_check/version_document.hpp"

using kestrune_fuzz::check;
namespace wt = kestrune_gui::worker_thread;

namespace {

// A JSON string for `text`, some characters written as escapes.
std::string quoted(const std::string& text, FuzzedDataProvider& in) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\' || u < 0x20 || (u < 0x80 && in.ConsumeIntegralInRange(0, 7) == 0)) {
            out += "\\u00";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Valid UTF-8 from fuzzed bytes: ASCII, and a few characters of 2, 3 and 4 bytes.
std::string text_from(FuzzedDataProvider& in) {
    std::string text;
    const std::size_t length = in.ConsumeIntegralInRange<std::size_t>(0, 12);
    for (std::size_t i = 0; i < length; ++i) {
        switch (in.ConsumeIntegralInRange(0, 9)) {
            case 0: text += "é"; break;
            case 1: text += "€"; break;
            case 2: text += "😀"; break;
            default: text += static_cast<char>(in.ConsumeIntegralInRange(0, 127));
        }
    }
    return text;
}

std::string blank(FuzzedDataProvider& in) {
    static constexpr const char* blanks[] = {"", "", " ", "\n", "\t ", "\r\n"};
    return blanks[in.ConsumeIntegralInRange(0, 5)];
}

enum class Kind { String, Number, Bool, Null, Object, Array };

std::string value_of(Kind kind, const std::string& text, FuzzedDataProvider& in, int depth);

std::string nested(FuzzedDataProvider& in, int depth) {
    const auto kind = static_cast<Kind>(in.ConsumeIntegralInRange(0, depth > 2 ? 3 : 5));
    return value_of(kind, text_from(in), in, depth + 1);
}

std::string value_of(Kind kind, const std::string& text, FuzzedDataProvider& in, int depth) {
    switch (kind) {
        case Kind::String: return quoted(text, in);
        case Kind::Number: return in.ConsumeBool() ? "-12.5e3" : "42";
        case Kind::Bool: return "true";
        case Kind::Null: return "null";
        case Kind::Object: {
            // "version" inside a nested object does not count.
            std::string out = "{" + blank(in) + quoted("version", in) + ":" + nested(in, depth);
            return out + blank(in) + "}";
        }
        case Kind::Array: return "[" + nested(in, depth) + "," + nested(in, depth) + "]";
    }
    return "null";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    if (in.ConsumeBool()) {
        // Any body: what is taken is JSON holding that string as the version.
        const std::string body = in.ConsumeRemainingBytesAsString();
        const auto read = wt::read_version_document(body);
        boost::system::error_code ec;
        const auto value = boost::json::parse(body, ec);
        if (!read) return 0;
        check(!ec, "only JSON is taken");
        if (const auto* object = value.if_object()) {
            const auto* version = object->if_contains("version");
            check(version && version->is_string() && version->as_string() == read->version,
                  "the root object's version string is taken");
        } else {
            const auto* array = value.if_array();
            check(array && array->size() == 1 && array->at(0).is_string() && array->at(0).as_string() == read->version,
                  "an array of one string is taken");
        }
        return 0;
    }
    // A document of a known shape.
    std::string body = blank(in);
    std::size_t versions = 0, version_strings = 0;
    std::string version;
    if (in.ConsumeBool()) {
        const std::size_t length = in.ConsumeIntegralInRange<std::size_t>(0, 3);
        body += "[";
        std::string first;
        Kind first_kind = Kind::Null;
        for (std::size_t i = 0; i < length; ++i) {
            const auto kind = static_cast<Kind>(in.ConsumeIntegralInRange(0, 5));
            const auto text = text_from(in);
            if (i == 0) first_kind = kind, first = text;
            body += (i ? "," : "") + blank(in) + value_of(kind, text, in, 1) + blank(in);
        }
        body += "]" + blank(in);
        const auto read = wt::read_version_document(body);
        const bool taken = length == 1 && first_kind == Kind::String;
        check(read.has_value() == taken, "an array is taken when it holds one string");
        check(!taken || read->version == first, "the array's string is the version");
        return 0;
    }
    body += "{";
    const std::size_t members = in.ConsumeIntegralInRange<std::size_t>(0, 5);
    for (std::size_t i = 0; i < members; ++i) {
        // Names that are, or are close to, "version".
        static constexpr const char* names[] = {"version", "Version", "version ", "versions", "url", ""};
        const std::string name = names[in.ConsumeIntegralInRange(0, 5)];
        const auto kind = static_cast<Kind>(in.ConsumeIntegralInRange(0, 5));
        const auto text = text_from(in);
        if (name == "version") {
            ++versions;
            if (kind == Kind::String) ++version_strings, version = text;
        }
        body +=
            (i ? "," : "") + blank(in) + quoted(name, in) + blank(in) + ":" + blank(in) + value_of(kind, text, in, 1);
    }
    body += blank(in) + "}" + blank(in);
    const bool extra = in.ConsumeIntegralInRange(0, 15) == 0;
    if (extra) body += in.ConsumeBool() ? "x" : "{}";  // content after the document
    const auto read = wt::read_version_document(body);
    boost::system::error_code ec;
    (void)boost::json::parse(body, ec);
    check(extra == static_cast<bool>(ec), "the document is JSON unless something follows it");
    const bool taken = !extra && versions == 1 && version_strings == 1;
    check(read.has_value() == taken, "taken exactly with one root version string");
    check(!taken || read->version == version, "the version is the string's text");
    return 0;
}
