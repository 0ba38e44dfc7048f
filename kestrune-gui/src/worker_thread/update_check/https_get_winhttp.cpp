// HTTPS GET with WinHTTP. Its calls block, so the whole request runs on a
// detached thread: the io_context's teardown never waits for it.
// Asio's headers bring winsock2.h, which must come before windows.h.
#include "worker_thread/update_check/detached_call.hpp"
#include "worker_thread/update_check/https_get.hpp"
#include "platform/windows_text.hpp"

#include <windows.h>
#include <winhttp.h>

#include <exception>
#include <memory>
#include <string>

namespace kestrune_gui::worker_thread {
namespace {

struct CloseInternet {
    void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using Internet = std::unique_ptr<void, CloseInternet>;

bool set_option(HINTERNET handle, DWORD option, DWORD value) {
    return WinHttpSetOption(handle, option, &value, sizeof value) == TRUE;
}

// No user agent, no cookies, no automatic logon; the server's certificate is
// checked by WinHTTP against the system's roots and the host name.
std::optional<std::string> blocking_get(const HttpsUrl& url) {
    const Internet session(
        WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return std::nullopt;
    const std::wstring host = platform::to_utf16(url.host, true);
    const Internet connection(WinHttpConnect(session.get(), host.c_str(), url.port, 0));
    if (!connection) return std::nullopt;
    const std::wstring target = platform::to_utf16(url.target, true);
    LPCWSTR accept[] = {L"*/*", nullptr};
    const Internet request(WinHttpOpenRequest(connection.get(), L"GET", target.c_str(), nullptr, WINHTTP_NO_REFERER,
                                              accept, WINHTTP_FLAG_SECURE | WINHTTP_FLAG_ESCAPE_DISABLE));
    if (!request) return std::nullopt;
    if (!set_option(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_COOKIES) ||
        !set_option(request.get(), WINHTTP_OPTION_AUTOLOGON_POLICY, WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH)) {
        return std::nullopt;
    }
    if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(request.get(), nullptr)) {
        return std::nullopt;
    }
    std::string body;
    for (;;) {
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(request.get(), &available)) return std::nullopt;
        if (available == 0) return body;
        if (available > max_body_size - body.size()) return std::nullopt;
        const std::size_t old_size = body.size();
        body.resize(old_size + available);
        DWORD read = 0;
        if (!WinHttpReadData(request.get(), body.data() + old_size, available, &read)) return std::nullopt;
        body.resize(old_size + read);
    }
}

}  // namespace

boost::asio::awaitable<std::optional<std::string>> https_get(const HttpsUrl& url) {
    try {
        auto get = [url]() -> std::optional<std::string> {
            try {
                return blocking_get(url);
            } catch (const std::exception&) {
                return std::nullopt;
            }
        };
        co_return co_await detached_call(std::move(get));
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

}  // namespace kestrune_gui::worker_thread
