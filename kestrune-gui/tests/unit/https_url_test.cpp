/*
 * Puts a table of addresses through parse_https_url, which gives host, port and target or nothing
 * at all, and then checks how host_header writes host and port back. Refused input gives an empty
 * optional rather than a partly filled result.
 */
#include <gtest/gtest.h>

#include <optional>

#include "worker_thread/update_check/https_url.hpp"

namespace wt = kestrune_gui::worker_thread;

namespace {

TEST(HttpsUrl, ParsesAsATable) {
    struct Case {
        const char* url;
        std::optional<wt::HttpsUrl> expected;
    };
    // The scheme may be in capitals, a missing port becomes 443 and a missing path "/", so "?q"
    // alone becomes "/?q". The fragment is dropped. Ports 0 and 65536 are refused, as are spaces
    // and line breaks.
    const Case cases[] = {
        {"https://update.example.org/version.json", wt::HttpsUrl{"update.example.org", 443, "/version.json"}},
        {"HTTPS://localhost:8443/version.json", wt::HttpsUrl{"localhost", 8443, "/version.json"}},
        {"https://127.0.0.1:9/a/b?x=1&y=2#part", wt::HttpsUrl{"127.0.0.1", 9, "/a/b?x=1&y=2"}},
        {"https://[::1]:4443/version.json", wt::HttpsUrl{"::1", 4443, "/version.json"}},
        {"https://example.org", wt::HttpsUrl{"example.org", 443, "/"}},
        {"https://example.org?q", wt::HttpsUrl{"example.org", 443, "/?q"}},
        {"http://example.org/version.json", std::nullopt},
        {"ftp://example.org/", std::nullopt},
        {"https:/example.org/", std::nullopt},
        {"https://", std::nullopt},
        {"https://:443/", std::nullopt},
        {"https://user:pw@example.org/", std::nullopt},
        {"https://example.org:/", std::nullopt},
        {"https://example.org:0/", std::nullopt},
        {"https://example.org:65536/", std::nullopt},
        {"https://example.org:12ab/", std::nullopt},
        {"https://[::1/", std::nullopt},
        {"https://[::1]x/", std::nullopt},
        {"https://exa mple.org/", std::nullopt},
        {"https://example.org/a b", std::nullopt},
        {"https://example.org/a\r\nX-Evil: 1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(wt::parse_https_url(c.url), c.expected);
    }
    // The default port is left out, and an IPv6 host gets back the brackets that parsing took off.
    // The extra parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ((wt::HttpsUrl{"example.org", 443, "/"}.host_header()), "example.org");
    EXPECT_EQ((wt::HttpsUrl{"localhost", 8443, "/"}.host_header()), "localhost:8443");
    EXPECT_EQ((wt::HttpsUrl{"::1", 4443, "/"}.host_header()), "[::1]:4443");
}

}  // namespace
