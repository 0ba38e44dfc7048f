#pragma once
#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <string>
#include <variant>

#include "worker_thread/update_check/https_url.hpp"

namespace kestrune_gui::worker_thread {

// A larger body is a failed request: a hostile server cannot fill our memory.
inline constexpr std::size_t max_body_size = 64 * 1024;

struct HttpsResponse {
    unsigned status = 0;  // 0 where the client cannot tell it
    std::string body;
};

// Why no response came, for kestrune.log: the step, the host and port, and the
// system's or the library's reason. Never the URL's path or query.
struct HttpsGetFailure {
    std::string reason;
};

using HttpsGetResult = std::variant<HttpsResponse, HttpsGetFailure>;

// One GET with a fresh client: the server's certificate is verified against
// the system's trusted roots and must match the host. The request carries
// only Host and "Accept: */*". No time-out of its own. Gives the status and
// the whole body whatever the status, or why it failed (never throws).
// Destroying the io_context while the request is in flight never waits for it.
boost::asio::awaitable<HttpsGetResult> https_get(const HttpsUrl& url);

}  // namespace kestrune_gui::worker_thread
