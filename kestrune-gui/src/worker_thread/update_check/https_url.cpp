/*
 * Splits the text of an https URL into host, port and request target, working from the left and
 * giving up at the first part that does not fit. The character check covers the whole text before
 * it is split, so no blank or line break can reach the request. IPv6 brackets are removed while
 * parsing and put back when formatting, where a colon in the host is the sign of such an address.
 */
#include "worker_thread/update_check/https_url.hpp"

#include <algorithm>
#include <cctype>

namespace kestrune_gui::worker_thread {
namespace {

// Bytes from 0x80 up fail whether char is signed (they are negative) or unsigned (they exceed
// 0x7e).
bool is_visible_ascii(char c) { return c > 0x20 && c < 0x7f; }

std::optional<unsigned short> parse_port(std::string_view digits) {
    // Five digits at most keep the value below 100000, so it cannot overflow. Leading zeros count:
    // "00443" gives 443, "000443" is refused.
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    unsigned value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535) return std::nullopt;
    return static_cast<unsigned short>(value);
}

bool valid_reg_name(std::string_view host) {
    if (host.empty()) return false;
    return std::all_of(host.begin(), host.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
    });
}

// Checks the characters only, not how they are grouped. A zone suffix is refused because of its
// '%'.
bool valid_ipv6_literal(std::string_view host) {
    if (host.empty()) return false;
    return std::all_of(host.begin(), host.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; });
}

}  // namespace

std::string HttpsUrl::host_header() const {
    // Host "::1" gives "[::1]" on port 443 and "[::1]:8443" on port 8443.
    std::string header = host.find(':') == std::string::npos ? host : "[" + host + "]";
    if (port != 443) header += ":" + std::to_string(port);
    return header;
}

std::string HttpsUrl::host_and_port() const {
    return (host.find(':') == std::string::npos ? host : "[" + host + "]") + ":" + std::to_string(port);
}

std::optional<HttpsUrl> parse_https_url(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    if (url.size() < scheme.size()) return std::nullopt;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return std::nullopt;
    }
    if (!std::all_of(url.begin(), url.end(), is_visible_ascii)) return std::nullopt;
    url.remove_prefix(scheme.size());

    const auto authority_end = url.find_first_of("/?#");
    std::string_view authority = url.substr(0, authority_end);
    std::string_view rest = authority_end == std::string_view::npos ? std::string_view{} : url.substr(authority_end);
    // Only the authority is searched, so an '@' in the path or query is allowed.
    if (authority.find('@') != std::string_view::npos) return std::nullopt;

    HttpsUrl parsed{{}, 443, {}};
    std::string_view port_text;
    bool has_port = false;
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        // For "[::1]:8443" `close` is 4, the literal is the 3 characters "::1" and `after` is
        // ":8443".
        const auto literal = authority.substr(1, close - 1);
        if (!valid_ipv6_literal(literal)) return std::nullopt;
        parsed.host = literal;
        const auto after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port_text = after.substr(1);
            has_port = true;
        }
    } else {
        // An IPv6 address without brackets fails: it is cut at its first colon, and the rest is no
        // port number.
        const auto colon = authority.find(':');
        const auto name = authority.substr(0, colon);
        if (!valid_reg_name(name)) return std::nullopt;
        parsed.host = name;
        if (colon != std::string_view::npos) {
            port_text = authority.substr(colon + 1);
            has_port = true;
        }
    }
    if (has_port) {
        const auto port = parse_port(port_text);
        if (!port) return std::nullopt;
        parsed.port = *port;
    }

    rest = rest.substr(0, rest.find('#'));
    // "?x=1" becomes "/?x=1", and an empty rest becomes "/".
    parsed.target = rest.starts_with('/') ? std::string(rest) : "/" + std::string(rest);
    return parsed;
}

}  // namespace kestrune_gui::worker_thread
