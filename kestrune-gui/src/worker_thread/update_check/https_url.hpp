#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kestrune_gui::worker_thread {

// The parts of an https URL that a request needs.
struct HttpsUrl {
    std::string host;     // without brackets for an IPv6 literal
    unsigned short port;  // 443 unless the URL names one
    std::string target;   // path and query, at least "/"; the fragment is dropped
    bool operator==(const HttpsUrl&) const = default;

    // The Host header's value: the host, with the port when it is not 443.
    std::string host_header() const;
    // "host:port", the port always, for what the log says.
    std::string host_and_port() const;
};

// Accepts only "https://host[:port][/path][?query][#fragment]" with no user
// part and no blanks or control characters; anything else gives nullopt.
std::optional<HttpsUrl> parse_https_url(std::string_view url);

}  // namespace kestrune_gui::worker_thread
