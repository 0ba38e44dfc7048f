// The update URL: taken only in the form "https://host[:port][/path][?query]
// [#fragment]", visible ASCII, no user part; what is taken is a host, a port
// and a target that build the same URL again.
#include <algorithm>
#include <string>

#include "fuzz_check.hpp"
#include "worker_thread/update_check/https_url.hpp"

using kestrune_fuzz::check;
namespace wt = kestrune_gui::worker_thread;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string url(reinterpret_cast<const char*>(data), size);
    const auto parsed = wt::parse_https_url(url);
    if (!parsed) return 0;
    const auto visible = [](char c) { return c > 0x20 && c < 0x7f; };
    check(std::all_of(url.begin(), url.end(), visible), "only visible ASCII is taken");
    std::string scheme = url.substr(0, 8);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    check(scheme == "https://", "only https is taken");
    const auto authority = url.substr(8, url.find_first_of("/?#", 8) - 8);
    check(authority.find('@') == std::string::npos, "no user part");
    check(!parsed->host.empty() && parsed->port != 0, "a host and a port");
    check(parsed->target.starts_with('/') && parsed->target.find('#') == std::string::npos,
          "a target without fragment");
    check(std::all_of(parsed->host.begin(), parsed->host.end(), visible), "the host is visible ASCII");
    check(parsed->host.find_first_of("/?#@[]") == std::string::npos, "the host holds no other part");

    const std::string again = "https://" + parsed->host_header() + parsed->target;
    check(wt::parse_https_url(again) == parsed, "the parts build the same URL again");
    return 0;
}
