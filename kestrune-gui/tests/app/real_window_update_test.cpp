// The program in a real window under Xvfb, built to ask a local HTTPS server
// for the version: what the bottom row shows, read back from screenshots.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fixtures/app_process.hpp"
#include "fixtures/display/screen_text.hpp"
#include "fixtures/network/tls_server.hpp"
#include "fixtures/display/xvfb_session.hpp"

namespace kt = kestrune_test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Server = kt::TlsServer;

namespace {

struct Window {
    // Wider than the window, so that the row's right end is on the screen.
    kt::XvfbSession x{1600, 1000};
    kt::TempDir dir{"kestrune-update-window"};
    std::optional<kt::AppProcess> app;
    std::optional<unsigned long> id;

    // Where the test CA is trusted from: a file (SSL_CERT_FILE) or a hashed
    // folder (SSL_CERT_DIR), the two forms of the system's roots.
    enum class Trust { File, Folder };

    explicit Window(const std::string& update_url, Trust trust = Trust::File) {
        std::map<std::string, std::optional<std::string>> env{{"DISPLAY", x.display()},
                                                              {"KESTRUNE_TEST_UPDATE_URL", update_url},
                                                              {"TERM", std::nullopt},
                                                              {"NO_COLOR", std::nullopt}};
        if (trust == Trust::File) {
            kt::write_test_ca(dir.path() / "test-ca.pem");
            env["SSL_CERT_FILE"] = (dir.path() / "test-ca.pem").string();
        } else {
            env["SSL_CERT_FILE"] = std::nullopt;
            env["SSL_CERT_DIR"] = kt::write_test_ca_folder(dir.path() / "roots").string();
        }
        app.emplace(kt::AppOptions{KESTRUNE_TEST_APP, {}, dir.path(), env});
        id = x.find_window("Kestrune System", 60s);
    }

    // Takes screenshots until OCR finds `expected` or the time is up; keeps the last one.
    // OCR reads the bottom row only (the window is 1280x720), unless told otherwise: quick on a busy machine.
    static constexpr kt::Area bottom_row{0, 680, 1280, 40};
    std::string wait_for_text(const std::string& expected, const std::string& artifact,
                              std::optional<kt::Area> area = bottom_row) {
        fs::create_directories(KESTRUNE_ARTIFACT_DIR);
        const auto png = fs::path(KESTRUNE_ARTIFACT_DIR) / artifact;
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        do {
            std::this_thread::sleep_for(300ms);
            if (x.screenshot(*id, png)) text = kt::read_text(png, dir.path(), area);
        } while (text.find(expected) == std::string::npos && std::chrono::steady_clock::now() < deadline);
        return text;
    }

    void close_and_expect_clean_exit() {
        ASSERT_TRUE(x.send_close(*id));
        EXPECT_EQ(app->wait_exit(10s), 0) << app->stderr_text();
        EXPECT_NE(kt::read_file(dir.path() / "kestrune.log").find("[INFO] worker thread closed\n"), std::string::npos);
    }
};

TEST(RealWindowUpdate, ShowsTheServedVersion) {
    for (const auto& [trust, artifact] : {std::pair{Window::Trust::File, "update-new-version.png"},
                                          std::pair{Window::Trust::Folder, "update-new-version-folder.png"}}) {
        SCOPED_TRACE(artifact);
        const Server server({Server::Certificate::Localhost, Server::Reply{200, R"({"version":"4.7.1"})"}});
        Window w(server.url(), trust);
        ASSERT_TRUE(w.x.ok());
        ASSERT_TRUE(w.id) << w.app->whereabouts();
        const auto text = w.wait_for_text("new version: 4.7.1", artifact);
        EXPECT_NE(text.find("new version: 4.7.1"), std::string::npos) << text;
        EXPECT_EQ(text.find("fetching version failed"), std::string::npos) << text;
        EXPECT_EQ(server.request_heads().size(), 1u);
        w.close_and_expect_clean_exit();
    }
}

// Other members of the document, with escapes in their strings, never reach
// the window: it shows the version and nothing else.
TEST(RealWindowUpdate, ShowsOnlyTheVersionOfADocumentWithOtherStrings) {
    struct Case {
        std::string body, shown, artifact;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {R"({"version":"1.2.0","url":"https:\/\/kestrune.net\/dl"})",
         "new version: 1.2.0",
         "update-with-url.png",
         {"https", "kestrune.net", "/dl"}},
        {R"({"notes":"fix\nmore","version":"2.4.0"})", "new version: 2.4.0", "update-with-notes.png", {"fix", "more"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const Server server({Server::Certificate::Localhost, Server::Reply{200, c.body}});
        Window w(server.url());
        ASSERT_TRUE(w.x.ok());
        ASSERT_TRUE(w.id) << w.app->whereabouts();
        const auto text = w.wait_for_text(c.shown, c.artifact);
        EXPECT_NE(text.find(c.shown), std::string::npos) << text;
        for (const auto& piece : c.absent) EXPECT_EQ(text.find(piece), std::string::npos) << piece << " in " << text;
        w.close_and_expect_clean_exit();
    }
}

TEST(RealWindowUpdate, ShowsFailureWithTheServerDown) {
    Window w("https://localhost:" + std::to_string(kt::closed_port()) + "/version.json");
    ASSERT_TRUE(w.x.ok());
    ASSERT_TRUE(w.id) << w.app->whereabouts();
    const auto text = w.wait_for_text("fetching version failed", "update-failed.png");
    EXPECT_NE(text.find("fetching version failed"), std::string::npos) << text;
    EXPECT_EQ(text.find("new version"), std::string::npos) << text;
    w.close_and_expect_clean_exit();
}

// A server that never answers: the row stays empty, and closing the window
// still ends the worker (it logs its end) and the program.
TEST(RealWindowUpdate, ClosingWhileTheCheckHangs) {
    const Server server({Server::Certificate::Localhost, std::nullopt});
    Window w(server.url());
    ASSERT_TRUE(w.x.ok());
    ASSERT_TRUE(w.id) << w.app->whereabouts();
    ASSERT_TRUE(server.wait_for_connections(1, 20s));
    const auto text = w.wait_for_text("Stopped", "update-hanging.png", std::nullopt);
    EXPECT_EQ(text.find("version:"), std::string::npos) << text;
    EXPECT_EQ(text.find("fetching version failed"), std::string::npos) << text;
    w.close_and_expect_clean_exit();
}

}  // namespace
