/*
 * Runs one update check as a chain: parse the URL, fetch it, read the version from the body,
 * report to the main side. A failure at any stage is logged where it is noticed and becomes an
 * empty optional, so a single send at the end serves every outcome.
 */
#include "worker_thread/update_check/update_check.hpp"

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "build_config/build_config.hpp"
#include "log/logger.hpp"
#include "worker_thread/log_target.hpp"
#include "worker_thread/update_check/https_get.hpp"
#include "worker_thread/update_check/https_url.hpp"
#include "worker_thread/update_check/version_document.hpp"

namespace kestrune_gui::worker_thread {
namespace {

// The window only learns that the check failed; why goes to kestrune.log, once.
void log_failure(std::string_view reason) { KESTRUNE_LOG_INFO(log_target, "fetching version failed: ", reason); }

// Every failure is the same result without UpdateInfo.
boost::asio::awaitable<std::optional<UpdateInfo>> fetch_update_info(const std::string& url) {
    const auto parsed = parse_https_url(url);
    // The URL itself is not written: a user part may hold a password.
    if (!parsed) {
        log_failure("the update URL is not a usable https URL");
        co_return std::nullopt;
    }
    auto result = co_await https_get(*parsed);
    if (const auto* failure = std::get_if<HttpsGetFailure>(&result)) {
        log_failure(failure->reason);
        co_return std::nullopt;
    }
    const auto& response = std::get<HttpsResponse>(result);
    // The status is not tested: the body alone decides, and the status only helps to explain a
    // refusal in the log.
    auto info = read_version_document(response.body);
    if (!info) {
        log_failure("the answer of " + parsed->host_and_port() + " (HTTP status " + std::to_string(response.status) +
                    ") is not a version document");
    }
    co_return info;
}

}  // namespace

// Not a coroutine itself: it passes an owned string on to the overload below and returns that
// one's awaitable.
boost::asio::awaitable<void> update_check(ToMainSender reports) {
    return update_check(std::string(build_config::update_url), std::move(reports));
}

// `url` is taken by value so that it lives in this coroutine's frame while fetch_update_info,
// which holds a reference, is suspended.
boost::asio::awaitable<void> update_check(std::string url, ToMainSender reports) {
    std::optional<UpdateInfo> info;
    try {
        info = co_await fetch_update_info(url);
    } catch (const std::exception& e) {
        log_failure(e.what());
        info.reset();
    }
    (void)reports.send(ToMain::UpdateInfoResult{std::move(info)});
}

}  // namespace kestrune_gui::worker_thread
