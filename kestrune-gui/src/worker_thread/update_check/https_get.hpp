#pragma once
#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <optional>
#include <string>

#include "worker_thread/update_check/https_url.hpp"

namespace kestrune_gui::worker_thread {

// A larger body is a failed request: a hostile server cannot fill our memory.
inline constexpr std::size_t max_body_size = 64 * 1024;

// One GET with a fresh client: the server's certificate is verified against
// the system's trusted roots and must match the host. The request carries
// only Host and "Accept: */*". No time-out of its own. Gives the whole body
// whatever the status, or nullopt on any failure (never throws). Destroying
// the io_context while the request is in flight never waits for it.
boost::asio::awaitable<std::optional<std::string>> https_get(const HttpsUrl& url);

}  // namespace kestrune_gui::worker_thread
