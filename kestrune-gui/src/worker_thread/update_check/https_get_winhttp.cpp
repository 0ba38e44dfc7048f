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

// unique_ptr calls this only for a non-null handle, so a failed open leaves nothing to close.
struct CloseInternet {
    void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using Internet = std::unique_ptr<void, CloseInternet>;

// WinHTTP reads the option through a pointer and a byte count, so the by-value parameter serves as
// its buffer during the call. This fits only options whose value is a DWORD.
bool set_option(HINTERNET handle, DWORD option, DWORD value) {
    return WinHttpSetOption(handle, option, &value, sizeof value) == TRUE;
}

// WinHTTP's own codes have no text in the system's message table.
std::string winhttp_reason(DWORD code) {
    // The text becomes the middle of the sentence that failure() builds, hence no capital and no
    // full stop.
    switch (code) {
        case ERROR_WINHTTP_TIMEOUT: return "the request timed out";
        case ERROR_WINHTTP_CONNECTION_ERROR: return "the connection was closed or reset";
        case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return "the answer is not HTTP";
        case ERROR_WINHTTP_REDIRECT_FAILED: return "a redirection failed";
        case ERROR_WINHTTP_SECURE_FAILURE: return "the certificate or the TLS handshake is refused";
        case ERROR_WINHTTP_SECURE_INVALID_CA: return "the certificate is not signed by a trusted root";
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID: return "the certificate does not name the host";
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID: return "the certificate has expired or is not yet valid";
        case ERROR_WINHTTP_SECURE_INVALID_CERT: return "the certificate is invalid";
        case ERROR_WINHTTP_SECURE_CERT_REV_FAILED: return "the certificate's revocation cannot be checked";
        case ERROR_WINHTTP_SECURE_CERT_REVOKED: return "the certificate is revoked";
        default: return platform::system_message(code);
    }
}

// Decides which codes failure() words as a refused certificate. A certificate code missing here
// would still get its text from winhttp_reason, but behind the general "step ... failed" wording.
bool is_certificate_error(DWORD code) {
    switch (code) {
        case ERROR_WINHTTP_SECURE_FAILURE:
        case ERROR_WINHTTP_SECURE_INVALID_CA:
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
        case ERROR_WINHTTP_SECURE_INVALID_CERT:
        case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
        case ERROR_WINHTTP_SECURE_CERT_REVOKED: return true;
        default: return false;
    }
}

// Why `step` (on the URL's host and port) failed, in the words the Linux
// client uses where they mean the same. Call it right after the failed call.
HttpsGetFailure failure(const char* step, const HttpsUrl& url) {
    // Read before any other work, since a later system call, even one made while building a
    // string, may overwrite the thread's last error. Callers return this function's result
    // directly, so their handles are closed only after the code has been read.
    const DWORD code = GetLastError();
    const std::string number = " (WinHTTP error " + std::to_string(code) + ")";
    // Here and in the next two cases `step` is dropped, because the code says more than the call
    // that returned it: a failed look-up surfaces while sending, yet reads "the name h does not
    // resolve (WinHTTP error 12007)".
    if (code == ERROR_WINHTTP_NAME_NOT_RESOLVED) return {"the name " + url.host + " does not resolve" + number};
    if (code == ERROR_WINHTTP_CANNOT_CONNECT) return {"cannot connect to " + url.host_and_port() + number};
    if (is_certificate_error(code))
        return {"the certificate of " + url.host_and_port() + " is not accepted: " + winhttp_reason(code) + number};
    return {std::string(step) + " " + url.host_and_port() + " failed: " + winhttp_reason(code) + number};
}

// No user agent, no cookies, no automatic logon; the server's certificate is
// checked by WinHTTP against the system's roots and the host name.
HttpsGetResult blocking_get(const HttpsUrl& url) {
    // The last argument, 0, makes the session synchronous, so each call below blocks and reports
    // through its return value. Each handle is made from the one before it; as locals they close
    // in reverse order, request first and session last.
    const Internet session(
        WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return failure("opening a WinHTTP session for", url);
    const std::wstring host = platform::to_utf16(url.host, true);
    // No network traffic yet: this only records host and port for the request.
    const Internet connection(WinHttpConnect(session.get(), host.c_str(), url.port, 0));
    if (!connection) return failure("setting up the connection to", url);
    const std::wstring target = platform::to_utf16(url.target, true);
    // WinHTTP finds the end of this list by its null entry.
    LPCWSTR accept[] = {L"*/*", nullptr};
    // WINHTTP_FLAG_SECURE is what makes this TLS; the port number alone does not. Escaping is
    // disabled so that the target goes out as parsed, with no second round of percent-encoding.
    // The null version means HTTP/1.1.
    const Internet request(WinHttpOpenRequest(connection.get(), L"GET", target.c_str(), nullptr, WINHTTP_NO_REFERER,
                                              accept, WINHTTP_FLAG_SECURE | WINHTTP_FLAG_ESCAPE_DISABLE));
    if (!request) return failure("setting up the request to", url);
    // Both options must be in place before the request is sent, and the request is given up if
    // either is refused.
    if (!set_option(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_COOKIES) ||
        !set_option(request.get(), WINHTTP_OPTION_AUTOLOGON_POLICY, WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH)) {
        return failure("setting up the request to", url);
    }
    // The look-up, the connection and the TLS handshake happen inside this call, so their errors
    // come out here.
    if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
        return failure("sending the request to", url);
    // Waits for the status line and headers; the header query and the body reads below need it to
    // have succeeded.
    if (!WinHttpReceiveResponse(request.get(), nullptr)) return failure("reading the answer of", url);
    HttpsResponse response;
    DWORD status = 0;
    DWORD status_size = sizeof status;
    // WINHTTP_QUERY_FLAG_NUMBER has the status written as a DWORD instead of text. If the query
    // fails, response.status keeps its initial value and the body is still read. No status counts
    // as a failure here: a 404 returns its body just as a 200 does.
    if (WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size, WINHTTP_NO_HEADER_INDEX)) {
        response.status = status;
    }
    for (;;) {
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(request.get(), &available)) return failure("reading the answer of", url);
        // Zero bytes available marks the end of the body, so an empty body gives a response with
        // an empty string.
        if (available == 0) return response;
        // The body never exceeds the limit, so the subtraction cannot wrap, while adding the sizes
        // could. With a limit of 100 and 90 bytes held, 10 more pass and 11 fail.
        if (available > max_body_size - response.body.size()) {
            return HttpsGetFailure{"reading the answer of " + url.host_and_port() + " failed: larger than " +
                                   std::to_string(max_body_size) + " bytes"};
        }
        const std::size_t old_size = response.body.size();
        // Grow first, read into the new tail, then trim to what arrived: with 1000 bytes held, 500
        // available and 300 read, the size goes 1000, 1500, 1300.
        response.body.resize(old_size + available);
        DWORD read = 0;
        if (!WinHttpReadData(request.get(), response.body.data() + old_size, available, &read))
            return failure("reading the answer of", url);
        response.body.resize(old_size + read);
    }
}

}  // namespace

boost::asio::awaitable<HttpsGetResult> https_get(const HttpsUrl& url) {
    try {
        // The lambda owns a copy of the URL, because the detached thread may still run after the
        // coroutine and the caller's object are gone.
        auto get = [url]() -> HttpsGetResult {
            try {
                return blocking_get(url);
            } catch (const std::exception& e) {
                return HttpsGetFailure{"the request to " + url.host_and_port() + " failed: " + e.what()};
            }
        };
        co_return co_await detached_call(std::move(get));
    } catch (const std::exception& e) {
        // Reached by what is thrown outside the lambda's own handler, such as a failure to copy
        // the URL or to start the call.
        co_return HttpsGetFailure{"the request to " + url.host_and_port() + " failed: " + e.what()};
    }
}

}  // namespace kestrune_gui::worker_thread
