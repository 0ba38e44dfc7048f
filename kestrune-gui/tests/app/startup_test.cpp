// Start-up failures of the real program: exit status 101, a report on
// standard error, no window and nothing left running.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fixtures/app_process.hpp"

namespace kt = kestrune_test;
using namespace std::chrono_literals;

namespace {

kt::AppOptions app_in(const std::filesystem::path& dir) {
    return kt::AppOptions{KESTRUNE_EXE,
                          {},
                          dir,
                          {{"DISPLAY", std::nullopt},
                           {"TERM", std::nullopt},
                           {"NO_COLOR", std::nullopt},
                           {"WAYLAND_DISPLAY", std::nullopt}}};
}

TEST(Startup, LogFileThatCannotBeCreatedEndsWith101) {
    kt::TempDir dir("kestrune-ro");
    // Root ignores permission bits; a directory in the file's place cannot be opened for writing.
    std::filesystem::create_directory(dir.path() / "kestrune.log");
    kt::AppProcess app(app_in(dir.path()));
    EXPECT_EQ(app.wait_exit(10s), 101);
    EXPECT_NE(app.stderr_text().find("kestrune.log"), std::string::npos) << app.stderr_text();
    EXPECT_NE(app.stderr_text().find("Is a directory"), std::string::npos) << app.stderr_text();
    EXPECT_EQ(app.stdout_text(), "");  // nothing was logged
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "kestrune.log"));
}

// Without a display the window cannot be created: the report, status 101, and the
// worker is shut down first, so the process really ends.
TEST(Startup, NoDisplayEndsWith101AfterStartingApp) {
    kt::TempDir dir("kestrune-nodisplay");
    kt::AppProcess app(app_in(dir.path()));
    EXPECT_EQ(app.wait_exit(10s), 101);
    const auto log = kt::read_file(dir.path() / "kestrune.log");
    EXPECT_NE(log.find("[INFO] Starting app\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[INFO] worker thread closed\n"), std::string::npos) << log;
    EXPECT_NE(app.stderr_text().find("kestrune: start-up failed: "), std::string::npos) << app.stderr_text();
}

TEST(Startup, EarlierLogIsEmptiedAndFirstLineIsInfo) {
    kt::TempDir dir("kestrune-trunc");
    {
        std::ofstream old(dir.path() / "kestrune.log");
        old << std::string(10000, 'x') << "\n";
    }
    kt::AppProcess app(app_in(dir.path()));
    EXPECT_EQ(app.wait_exit(10s), 101);
    const auto log = kt::read_file(dir.path() / "kestrune.log");
    EXPECT_EQ(log.find('x'), std::string::npos);
    const bool first_is_ours =
        log.rfind("[INFO] Starting app\n") == 9 || log.rfind("[INFO] worker thread started\n") == 9;
    EXPECT_TRUE(first_is_ours) << log;
}

// The console's colour follows NO_COLOR and TERM, also into a file.
TEST(Startup, ConsoleColourFollowsEnvironment) {
    struct Case {
        std::optional<std::string> term, no_color;
        bool escapes;
    };
    for (const auto& c : {Case{std::nullopt, std::nullopt, false}, Case{"xterm-256color", std::nullopt, true},
                          Case{"xterm-256color", "", false}, Case{"dumb", std::nullopt, false}}) {
        kt::TempDir dir("kestrune-colour");
        auto options = app_in(dir.path());
        options.env["TERM"] = c.term;
        options.env["NO_COLOR"] = c.no_color;
        kt::AppProcess app(options);
        EXPECT_EQ(app.wait_exit(10s), 101);
        const auto out = app.stdout_text();
        EXPECT_EQ(out.find("\x1b[0m\x1b[34m[INFO] \x1b[0mStarting app\n") != std::string::npos, c.escapes) << out;
        EXPECT_EQ(out.find('\x1b') != std::string::npos, c.escapes) << out;
        EXPECT_EQ(kt::read_file(dir.path() / "kestrune.log").find('\x1b'), std::string::npos);
    }
}

// With both standard streams closed the program runs as usual and the file
// still gets every record.
TEST(Startup, MissingStandardStreamsAreNotAnError) {
    kt::TempDir dir("kestrune-nostreams");
    auto options = app_in(dir.path());
    options.program = "/bin/sh";
    options.args = {"-c", std::string("exec \"") + KESTRUNE_EXE + "\" >&- 2>&-"};
    kt::AppProcess app(options);
    EXPECT_EQ(app.wait_exit(10s), 101);
    const auto log = kt::read_file(dir.path() / "kestrune.log");
    EXPECT_NE(log.find("[INFO] Starting app\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[INFO] worker thread closed\n"), std::string::npos) << log;
}

}  // namespace
