// The update check end to end against a local HTTPS server.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/network/tls_server.hpp"
#include "messages/channels.hpp"
#include "worker_thread/update_check/https_get.hpp"
#include "worker_thread/update_check/update_check.hpp"

namespace wt = kestrune_gui::worker_thread;
namespace ch = kestrune_gui::channel;
namespace kt = kestrune_test;
using namespace std::chrono_literals;
using Server = kt::TlsServer;

namespace {

using Result = std::optional<std::string>;  // the version reported, or nullopt for a failed check

struct Reports {
    std::vector<Result> results;
    bool closed = false;  // every check has released its sender
};

// Everything the window would receive, until the channel is empty.
Reports drain(wt::ToMainReceiver& receiver) {
    Reports reports;
    for (;;) {
        auto received = receiver.try_recv();
        if (auto* message = std::get_if<wt::ToMain>(&received)) {
            const auto& result = std::get<wt::ToMain::UpdateInfoResult>(message->value);
            reports.results.push_back(result.info ? Result(result.info->version) : std::nullopt);
        } else {
            reports.closed = std::holds_alternative<ch::Closed>(received);
            return reports;
        }
    }
}

// Runs one check per URL on a fresh io_context until all of them have ended.
Reports run_checks(const std::vector<std::string>& urls) {
    boost::asio::io_context io(1);
    auto [sender, receiver] = ch::make_channel<wt::ToMain>(wt::channel_capacity);
    for (const auto& url : urls) boost::asio::co_spawn(io, wt::update_check(url, sender), boost::asio::detached);
    { auto gone = std::move(sender); }
    io.run();
    return drain(receiver);
}

Result run_check(const std::string& url) {
    const auto reports = run_checks({url});
    EXPECT_TRUE(reports.closed);
    EXPECT_EQ(reports.results.size(), 1u);
    return reports.results.empty() ? std::nullopt : reports.results.front();
}

class UpdateCheck : public testing::Test {
protected:
    static void SetUpTestSuite() { kt::trust_test_ca(); }
};

std::string padded_document(std::size_t size) {
    std::string body = R"({"version":"5.0"})";
    body.resize(size, ' ');
    return body;
}

TEST_F(UpdateCheck, AgainstTheServer) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        Result expected;
    };
    const Case cases[] = {
        {"success", 200, R"({"version":"1.4.2"})", "1.4.2"},
        {"error status, valid document", 503, R"({"note":"maintenance","version":"2.0.0"})", "2.0.0"},
        {"empty version", 200, R"({"version":""})", ""},
        {"error page", 404, "<html><body>404 Not Found</body></html>", std::nullopt},
        {"not a document", 200, R"({"version":3})", std::nullopt},
        {"body at the size limit", 200, padded_document(wt::max_body_size), "5.0"},
        {"body over the size limit", 200, padded_document(wt::max_body_size + 1), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Server server({Server::Certificate::Localhost, Server::Reply{c.status, c.body}});
        EXPECT_EQ(run_check(server.url()), c.expected);
        EXPECT_EQ(server.connections(), 1u);
    }
}

// A certificate the client must refuse ends the check before any request is sent.
TEST_F(UpdateCheck, BadCertificatesFail) {
    const Server::Reply valid{200, R"({"version":"6.6.6"})"};
    for (const auto certificate : {Server::Certificate::WrongHost, Server::Certificate::Untrusted}) {
        SCOPED_TRACE(certificate == Server::Certificate::WrongHost ? "wrong host" : "untrusted");
        const Server server({certificate, valid});
        EXPECT_EQ(run_check(server.url()), std::nullopt);
        EXPECT_EQ(server.connections(), 1u);
        EXPECT_TRUE(server.request_heads().empty());
    }
}

// An address as host is checked against the certificate's addresses.
TEST_F(UpdateCheck, AddressAsHost) {
    const Server::Reply valid{200, R"({"version":"7.1"})"};
    const Server good({Server::Certificate::Localhost, valid});
    EXPECT_EQ(run_check("https://127.0.0.1:" + std::to_string(good.port()) + "/version.json"), "7.1");
    const Server wrong({Server::Certificate::WrongHost, valid});
    EXPECT_EQ(run_check("https://127.0.0.1:" + std::to_string(wrong.port()) + "/version.json"), std::nullopt);
}

TEST_F(UpdateCheck, ClosedPortFails) {
    EXPECT_EQ(run_check("https://localhost:" + std::to_string(kt::closed_port()) + "/version.json"), std::nullopt);
}

TEST_F(UpdateCheck, UnusableUrlFailsWithoutConnecting) {
    const Server server({});
    const auto port = std::to_string(server.port());
    const std::vector<std::string> urls = {"http://localhost:" + port + "/version.json",
                                           "https://user@localhost:" + port + "/", "localhost:" + port, ""};
    for (const auto& url : urls) {
        SCOPED_TRACE(url);
        EXPECT_EQ(run_check(url), std::nullopt);
    }
    EXPECT_EQ(server.connections(), 0u);
}

// Only Host and Accept, nothing else: no user agent, no encodings, no cookies.
TEST_F(UpdateCheck, SendsExactlyThisRequestHead) {
    const Server server({Server::Certificate::Localhost, Server::Reply{200, R"(["1"])"}});
    EXPECT_EQ(run_check(server.url()), "1");
    const auto heads = server.request_heads();
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0], "GET /version.json HTTP/1.1\r\nHost: localhost:" + std::to_string(server.port()) +
                            "\r\nAccept: */*\r\n\r\n");
}

// Each check has a client of its own: two connections, two results.
TEST_F(UpdateCheck, TwoChecksGiveTwoResults) {
    const Server server({Server::Certificate::Localhost, Server::Reply{200, R"({"version":"3.2"})"}});
    const auto reports = run_checks({server.url(), server.url()});
    EXPECT_TRUE(reports.closed);
    EXPECT_EQ(reports.results, (std::vector<Result>{"3.2", "3.2"}));
    EXPECT_EQ(server.connections(), 2u);
    EXPECT_EQ(server.request_heads().size(), 2u);
}

// A server that accepts and never answers: tearing the io_context down drops
// the check, which sends nothing, and the teardown does not wait for it.
TEST_F(UpdateCheck, TeardownDuringAHangingCheck) {
    const Server server({Server::Certificate::Localhost, std::nullopt});
    auto io = std::make_unique<boost::asio::io_context>(1);
    auto [sender, receiver] = ch::make_channel<wt::ToMain>(wt::channel_capacity);
    boost::asio::co_spawn(*io, wt::update_check(server.url(), sender), boost::asio::detached);
    { auto gone = std::move(sender); }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (server.connections() == 0 && std::chrono::steady_clock::now() < deadline) io->run_for(10ms);
    ASSERT_EQ(server.connections(), 1u);
    io->run_for(100ms);  // the check now waits for the server

    const auto start = std::chrono::steady_clock::now();
    io.reset();
    // Not held until the server answers (it never does).
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    const auto reports = drain(receiver);
    EXPECT_TRUE(reports.results.empty());
    EXPECT_TRUE(reports.closed);
}

}  // namespace
