#include "worker_thread/update_check/update_check.hpp"

#include <exception>
#include <optional>
#include <utility>

#include "build_config.hpp"
#include "worker_thread/update_check/https_get.hpp"
#include "worker_thread/update_check/https_url.hpp"
#include "worker_thread/update_check/version_document.hpp"

namespace kestrune_gui::worker_thread {
namespace {

// Every failure is the same result without UpdateInfo; the cause is dropped.
boost::asio::awaitable<std::optional<UpdateInfo>> fetch_update_info(const std::string& url) {
    const auto parsed = parse_https_url(url);
    if (!parsed) co_return std::nullopt;
    const auto body = co_await https_get(*parsed);
    if (!body) co_return std::nullopt;
    co_return read_version_document(*body);
}

}  // namespace

boost::asio::awaitable<void> update_check(ToMainSender reports) {
    return update_check(std::string(build_config::update_url), std::move(reports));
}

boost::asio::awaitable<void> update_check(std::string url, ToMainSender reports) {
    std::optional<UpdateInfo> info;
    try {
        info = co_await fetch_update_info(url);
    } catch (const std::exception&) {
        info.reset();
    }
    (void)reports.send(ToMain::UpdateInfoResult{std::move(info)});
}

}  // namespace kestrune_gui::worker_thread
