// HTTPS GET with Boost.Beast over Asio's OpenSSL stream.
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "worker_thread/update_check/detached_call.hpp"
#include "worker_thread/update_check/https_get.hpp"

namespace kestrune_gui::worker_thread {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

struct LookedUp {
    std::vector<tcp::endpoint> endpoints;
    std::string failure;  // why there are none
};

// Blocking name look-up.
LookedUp look_up(const std::string& host, unsigned short port) noexcept try {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int error = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); error != 0) {
        const int system_error = errno;
        return {{},
                "the name " + host + " does not resolve: " +
                    (error == EAI_SYSTEM ? std::strerror(system_error) : ::gai_strerror(error))};
    }
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, &::freeaddrinfo);
    LookedUp looked_up;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family != AF_INET && a->ai_family != AF_INET6) continue;
        tcp::endpoint endpoint;
        if (a->ai_addrlen > endpoint.capacity()) continue;
        std::memcpy(endpoint.data(), a->ai_addr, a->ai_addrlen);
        endpoint.resize(a->ai_addrlen);
        looked_up.endpoints.push_back(endpoint);
    }
    if (looked_up.endpoints.empty()) looked_up.failure = "the name " + host + " has no IP address";
    return looked_up;
} catch (const std::exception& e) {
    return {{}, "the name " + host + " cannot be looked up: " + e.what()};
}

// The system's roots. Debian keeps them twice: as one bundle file, which
// OpenSSL's default set-up parses whole on every check (some 22 ms of CPU for
// about 140 roots, at start-up next to the window's), and as a hashed folder
// from which a verification reads only the roots it needs. The folder is
// used (SSL_CERT_DIR, else the default one); the bundle file only when
// SSL_CERT_FILE names one or when there is no folder. Missing roots are not
// an error here: the verification fails later.
void trust_system_roots(SSL_CTX* ctx) {
    X509_STORE* store = SSL_CTX_get_cert_store(ctx);
    const char* dir_setting = std::getenv(X509_get_default_cert_dir_env());
    const char* file_setting = std::getenv(X509_get_default_cert_file_env());
    const char* dirs = dir_setting ? dir_setting : X509_get_default_cert_dir();
    std::error_code ec;
    const bool have_dir = dir_setting || std::filesystem::is_directory(dirs, ec);
    if (have_dir) (void)X509_STORE_load_path(store, dirs);
    if (file_setting || !have_dir)
        (void)X509_STORE_load_file(store, file_setting ? file_setting : X509_get_default_cert_file());
    ERR_clear_error();
}

// Certificate checks: the system's roots, and the certificate must name the
// host (SNI too, unless the host is an address).
bool verify_server(SSL* ssl, const std::string& host) {
    boost::system::error_code not_an_address;
    (void)asio::ip::make_address(host, not_an_address);
    if (!not_an_address) return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1;
    return SSL_set_tlsext_host_name(ssl, host.c_str()) == 1 && SSL_set1_host(ssl, host.c_str()) == 1;
}

// The handshake's reason: the certificate check's own words where it refused.
std::string handshake_failure(SSL* ssl, const HttpsUrl& url, const boost::system::error_code& ec) {
    const long verified = SSL_get_verify_result(ssl);
    if (verified != X509_V_OK)
        return "the certificate of " + url.host_and_port() +
               " is not accepted: " + X509_verify_cert_error_string(verified);
    return "the TLS handshake with " + url.host_and_port() + " failed: " + ec.message();
}

asio::awaitable<HttpsGetResult> fetch(const HttpsUrl& url) {
    // The look-up runs on a thread of its own: a look-up that hangs must not
    // hold up the io_context's teardown, as Asio's resolver thread would.
    auto look = [host = url.host, port = url.port] { return look_up(host, port); };
    const auto looked_up = co_await detached_call(std::move(look));
    if (looked_up.endpoints.empty()) co_return HttpsGetFailure{looked_up.failure};

    asio::ssl::context tls(asio::ssl::context::tls_client);
    trust_system_roots(tls.native_handle());
    tls.set_verify_mode(asio::ssl::verify_peer);
    asio::ssl::stream<tcp::socket> stream(co_await asio::this_coro::executor, tls);
    if (!verify_server(stream.native_handle(), url.host))
        co_return HttpsGetFailure{"the certificate check cannot be set up for " + url.host};

    boost::system::error_code ec;
    auto step = asio::redirect_error(asio::use_awaitable, ec);
    co_await asio::async_connect(stream.next_layer(), looked_up.endpoints, step);
    if (ec) co_return HttpsGetFailure{"cannot connect to " + url.host_and_port() + ": " + ec.message()};
    co_await stream.async_handshake(asio::ssl::stream_base::client, step);
    if (ec) co_return HttpsGetFailure{handshake_failure(stream.native_handle(), url, ec)};

    http::request<http::empty_body> request{http::verb::get, url.target, 11};
    request.set(http::field::host, url.host_header());
    request.set(http::field::accept, "*/*");
    co_await http::async_write(stream, request, step);
    if (ec) co_return HttpsGetFailure{"sending the request to " + url.host_and_port() + " failed: " + ec.message()};

    boost::beast::flat_buffer buffer;
    http::response_parser<http::string_body> response;
    response.body_limit(max_body_size);
    co_await http::async_read(stream, buffer, response, step);
    if (ec) co_return HttpsGetFailure{"reading the answer of " + url.host_and_port() + " failed: " + ec.message()};
    // The body is complete; the connection is simply dropped.
    co_return HttpsResponse{response.get().result_int(), std::move(response.get().body())};
}

}  // namespace

asio::awaitable<HttpsGetResult> https_get(const HttpsUrl& url) {
    try {
        co_return co_await fetch(url);
    } catch (const std::exception& e) {
        co_return HttpsGetFailure{"the request to " + url.host_and_port() + " failed: " + e.what()};
    }
}

}  // namespace kestrune_gui::worker_thread
