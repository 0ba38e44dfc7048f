/*
 * Writes text as one double-quoted string, byte by byte, so that nothing inside it can pass for
 * the closing quote or break the line.
 */
#include "settings/debug_quote.hpp"

namespace kestrune_gui::settings {

std::string debug_quote(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test for <
        // 0x20.
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (u < 0x20 || u == 0x7f) {
                    out += "\\u{";
                    if (u >= 0x10) out += hex[u >> 4];
                    out += hex[u & 0xf];
                    out += '}';
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace kestrune_gui::settings
