// Why an update check failed, in the log file: one Info line per failed check,
// in the file sink's layout, while the window still gets only the failure.
// Beast on Linux (with a local HTTPS server), WinHTTP under Wine (the cases
// that need no server).
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "log/logger.hpp"
#include "messages/channels.hpp"
#include "worker_thread/update_check/https_get.hpp"
#include "worker_thread/update_check/update_check.hpp"
#ifdef KESTRUNE_TEST_TLS_SERVER
#include "fixtures/network/tls_server.hpp"
#endif

namespace wt = kestrune_gui::worker_thread;
namespace ch = kestrune_gui::channel;
namespace lg = kestrune_gui::log;

namespace {

// The program's two sinks, the file sink at Info on a file of this test program.
const std::filesystem::path& log_path() {
    static const std::filesystem::path path = [] {
        std::random_device random;
        auto p = std::filesystem::temp_directory_path() / ("kestrune-update-log-" + std::to_string(random()) + ".log");
        auto file = lg::LogFile::create(p.string());
        if (!std::holds_alternative<lg::LogFile>(file)) throw std::runtime_error("cannot create " + p.string());
        auto console = std::make_unique<lg::ConsoleSink>(
            lg::LevelFilter::Debug, lg::ConsoleStream::open(lg::StandardStream::Output),
            lg::ConsoleStream::open(lg::StandardStream::Error), lg::ColourEnvironment{true, {}});
        auto sink = std::make_unique<lg::FileSink>(lg::LevelFilter::Info, std::move(std::get<lg::LogFile>(file)));
        if (lg::install(std::move(console), std::move(sink))) throw std::runtime_error("logger already installed");
        return p;
    }();
    return path;
}

std::string log_text() {
    std::ifstream in(log_path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A loopback port with nothing listening on it.
unsigned short unused_port() {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::address_v4::loopback(), 0});
    return acceptor.local_endpoint().port();
}

struct Checked {
    bool reported = false;
    std::optional<std::string> version;  // what the window would show
    std::string logged;                  // what the check added to the log file
};

Checked check(const std::string& url) {
    const auto before = log_text().size();
    boost::asio::io_context io(1);
    auto [sender, receiver] = ch::make_channel<wt::ToMain>(wt::channel_capacity);
    boost::asio::co_spawn(io, wt::update_check(url, std::move(sender)), boost::asio::detached);
    io.run();
    Checked checked;
    auto received = receiver.try_recv();
    if (auto* message = std::get_if<wt::ToMain>(&received)) {
        const auto& result = std::get<wt::ToMain::UpdateInfoResult>(message->value);
        checked.reported = true;
        if (result.info) checked.version = result.info->version;
    }
    checked.logged = log_text().substr(before);
    return checked;
}

struct Case {
    const char* name;
    std::string url;
    std::string reason;  // what the line must say; empty: no line at all
    std::optional<std::string> version = std::nullopt;
};

// Exactly one line, at Info, in the file's layout, with the reason; the
// window's result as it always was.
void expect_logged_once(const Case& c, const Checked& checked) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(checked.reported);
    EXPECT_EQ(checked.version, c.version);
    if (c.reason.empty()) {
        EXPECT_EQ(checked.logged, "");
        return;
    }
    static const std::regex one_info_line("[0-9]{2}:[0-9]{2}:[0-9]{2} \\[INFO\\] fetching version failed: [^\n]+\n");
    EXPECT_TRUE(std::regex_match(checked.logged, one_info_line)) << checked.logged;
    EXPECT_NE(checked.logged.find(c.reason), std::string::npos) << "wanted: " << c.reason << "\n" << checked.logged;
}

class UpdateCheckLog : public testing::Test {
protected:
    static void SetUpTestSuite() {
#ifdef KESTRUNE_TEST_TLS_SERVER
        kestrune_test::trust_test_ca();
#endif
        (void)log_path();
    }
};

// No server needed: both clients, on both platforms.
TEST_F(UpdateCheckLog, ReasonWithoutAServer) {
    const auto port = std::to_string(unused_port());
    const Case cases[] = {
        {"unused port", "https://127.0.0.1:" + port + "/version.json", "cannot connect to 127.0.0.1:" + port},
        {"name that does not resolve", "https://kestrune-update.invalid/version.json",
         "the name kestrune-update.invalid does not resolve"},
        {"unusable URL", "https://reader:pass1word@localhost:" + port + "/version.json",
         "the update URL is not a usable https URL"},
    };
    for (const auto& c : cases) {
        const auto checked = check(c.url);
        expect_logged_once(c, checked);
        // Nothing of a URL's user part, and not the URL's path.
        EXPECT_EQ(checked.logged.find("pass1word"), std::string::npos) << checked.logged;
        EXPECT_EQ(checked.logged.find("version.json"), std::string::npos) << checked.logged;
    }
}

#ifdef KESTRUNE_TEST_TLS_SERVER
TEST_F(UpdateCheckLog, ReasonAgainstTheServer) {
    using Server = kestrune_test::TlsServer;
    // The reason: `before`, the server's "localhost:<port>", `after`; none when both are empty.
    struct ServedCase {
        const char* name;
        Server::Certificate certificate;
        Server::Reply reply;
        std::string before, after;
        std::optional<std::string> version = std::nullopt;
    };
    std::string padded(wt::max_body_size + 1, ' ');
    padded.replace(0, 17, R"({"version":"5.0"})");
    const Server::Reply valid{200, R"({"version":"6.6"})"};
    const ServedCase cases[] = {
        {"certificate not trusted", Server::Certificate::Untrusted, valid, "the certificate of ",
         " is not accepted: unable to get local issuer certificate"},
        {"certificate of another host", Server::Certificate::WrongHost, valid, "the certificate of ",
         " is not accepted: hostname mismatch"},
        {"HTTP 404 with an error page", Server::Certificate::Localhost, Server::Reply{404, "<html>Not Found</html>"},
         "the answer of ", " (HTTP status 404) is not a version document"},
        {"bad document", Server::Certificate::Localhost, Server::Reply{200, R"({"version":1})"}, "the answer of ",
         " (HTTP status 200) is not a version document"},
        {"body over the size limit", Server::Certificate::Localhost, Server::Reply{200, padded},
         "reading the answer of ", " failed: body limit exceeded"},
        {"success", Server::Certificate::Localhost, Server::Reply{200, R"({"version":"1.2"})"}, "", "", "1.2"},
        {"error status, valid document", Server::Certificate::Localhost, Server::Reply{503, R"(["2.0"])"}, "", "",
         "2.0"},
    };
    for (const auto& c : cases) {
        const Server server({c.certificate, c.reply});
        const std::string where = "localhost:" + std::to_string(server.port());
        const std::string reason = c.before.empty() && c.after.empty() ? "" : c.before + where + c.after;
        const auto checked = check(server.url());
        expect_logged_once({c.name, server.url(), reason, c.version}, checked);
        EXPECT_EQ(checked.logged.find("Not Found"), std::string::npos) << "the body is not logged";
    }
}
#endif

}  // namespace
