// The console stream and sink on a real Windows console: virtual-terminal
// processing, text attributes around the level tag, UTF-8 shown as Unicode.
// The test process gets a console of its own; where none can be made (Wine
// without a display) the tests are skipped, unless KESTRUNE_TEST_NO_SKIP is
// set (as it is where the build runs them under Wine in Xvfb).
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "log/console/console_sink.hpp"
#include "log/console/console_stream.hpp"

namespace lg = kestrune_gui::log;

namespace {

constexpr WORD white = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;

// A new console for this process; the previous one and the standard handles
// come back afterwards.
class OwnConsole : public ::testing::Test {
protected:
    void SetUp() override {
        for (DWORD id : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) saved_.push_back(GetStdHandle(id));
        FreeConsole();
        allocated_ = AllocConsole() != 0;
        out_ = GetStdHandle(STD_OUTPUT_HANDLE);
        DWORD mode = 0;
        if (!allocated_ || !GetConsoleMode(out_, &mode)) {
            if (std::getenv("KESTRUNE_TEST_NO_SKIP")) FAIL() << "no working console (error " << GetLastError() << ")";
            GTEST_SKIP() << "no working console here (Wine needs a display for one)";
        }
    }
    void TearDown() override {
        if (allocated_) FreeConsole();
        const DWORD ids[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
        for (std::size_t i = 0; i < saved_.size(); ++i) SetStdHandle(ids[i], saved_[i]);
    }

    // The characters and attributes of the cursor's line from its start.
    std::wstring line_text(SHORT row, DWORD length) const {
        std::wstring text(length, L'\0');
        DWORD got = 0;
        ReadConsoleOutputCharacterW(out_, text.data(), length, COORD{0, row}, &got);
        text.resize(got);
        return text;
    }
    std::vector<WORD> line_attributes(SHORT row, DWORD length) const {
        std::vector<WORD> attrs(length);
        DWORD got = 0;
        ReadConsoleOutputAttribute(out_, attrs.data(), length, COORD{0, row}, &got);
        attrs.resize(got);
        return attrs;
    }
    CONSOLE_SCREEN_BUFFER_INFO info() const {
        CONSOLE_SCREEN_BUFFER_INFO i{};
        GetConsoleScreenBufferInfo(out_, &i);
        return i;
    }

    HANDLE out_ = nullptr;

private:
    std::vector<HANDLE> saved_;
    bool allocated_ = false;
};

TEST_F(OwnConsole, OpenSwitchesVirtualTerminalOnWhereTheConsoleAllows) {
    DWORD mode = 0;
    ASSERT_TRUE(GetConsoleMode(out_, &mode));
    SetConsoleMode(out_, mode & ~DWORD{ENABLE_VIRTUAL_TERMINAL_PROCESSING});
    for (const auto which : {lg::StandardStream::Output, lg::StandardStream::Error}) {
        auto stream = lg::ConsoleStream::open(which);
        EXPECT_TRUE(stream.is_console());
        ASSERT_TRUE(GetConsoleMode(
            GetStdHandle(which == lg::StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE), &mode));
        // Reported exactly when the console has taken the mode.
        EXPECT_EQ(stream.virtual_terminal(), (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0);
        RecordProperty(which == lg::StandardStream::Output ? "vt_output" : "vt_error", stream.virtual_terminal());
    }
}

TEST_F(OwnConsole, Utf8TextIsShownThroughTheUnicodeInterface) {
    auto stream = lg::ConsoleStream::open(lg::StandardStream::Output);
    ASSERT_TRUE(stream.is_console());
    const SHORT row = info().dwCursorPosition.Y;
    ASSERT_TRUE(stream.write("a\xc3\xa4\xe2\x9d\x8c\xf0\x9f\x93\xa2z\n"));
    EXPECT_EQ(line_text(row, 6), L"a\u00e4\u274c\U0001F4E2z");
    EXPECT_EQ(info().dwCursorPosition.Y, row + 1);  // LF alone starts a new line
}

TEST_F(OwnConsole, LevelColourKeepsTheBackgroundAndIsRestored) {
    const WORD original = BACKGROUND_BLUE | FOREGROUND_GREEN | FOREGROUND_INTENSITY;
    ASSERT_TRUE(SetConsoleTextAttribute(out_, original));
    auto stream = lg::ConsoleStream::open(lg::StandardStream::Output);
    struct Case {
        lg::Level level;
        WORD foreground;
    };
    for (const auto& c :
         {Case{lg::Level::Error, FOREGROUND_RED}, Case{lg::Level::Warn, FOREGROUND_RED | FOREGROUND_GREEN},
          Case{lg::Level::Info, FOREGROUND_BLUE}, Case{lg::Level::Debug, FOREGROUND_GREEN | FOREGROUND_BLUE},
          Case{lg::Level::Trace, white}}) {
        ASSERT_TRUE(stream.set_colour(c.level));
        EXPECT_EQ(info().wAttributes, BACKGROUND_BLUE | c.foreground) << lg::level_name(c.level);
        ASSERT_TRUE(stream.restore_colour());
        EXPECT_EQ(info().wAttributes, original) << lg::level_name(c.level);
    }
}

// The sink in attribute mode colours exactly the tag and its blank. (A stream
// wrapped by a test remembers attributes 0, so the console starts with those.)
TEST_F(OwnConsole, SinkColoursOnlyTheTagWithAttributes) {
    ASSERT_TRUE(SetConsoleTextAttribute(out_, 0));
    const auto at = std::chrono::sys_days(std::chrono::year{2026} / 3 / 4) + std::chrono::hours(14) +
                    std::chrono::minutes(3) + std::chrono::seconds(27);
    lg::ConsoleSink sink(lg::LevelFilter::Debug,
                         lg::ConsoleStreamAccess::wrap(reinterpret_cast<std::intptr_t>(out_), true, false),
                         lg::ConsoleStreamAccess::wrap(reinterpret_cast<std::intptr_t>(out_), true, false),
                         lg::ColourEnvironment{false, std::nullopt}, [at] { return at; });
    ASSERT_EQ(sink.output_mode(), lg::ColourMode::ConsoleAttributes);
    struct Case {
        lg::Level level;
        std::wstring line;
        std::size_t tag_length;
        WORD foreground;
    };
    const std::vector<Case> cases{
        {lg::Level::Info, L"14:03:27 [INFO] Starting app \u274c", 7, FOREGROUND_BLUE},
        {lg::Level::Error, L"14:03:27 [ERROR] lost", 8, FOREGROUND_RED},
        {lg::Level::Debug, L"14:03:27 [DEBUG] (2) kestrune_gui::worker_thread: step", 8,
         FOREGROUND_GREEN | FOREGROUND_BLUE},
    };
    for (const auto& c : cases) {
        const SHORT row = info().dwCursorPosition.Y;
        const std::string message = c.level == lg::Level::Info    ? "Starting app \xe2\x9d\x8c"
                                    : c.level == lg::Level::Error ? "lost"
                                                                  : "step";
        sink.write(lg::Record{c.level, "kestrune_gui::worker_thread", message, "", 0}, 2);
        EXPECT_EQ(line_text(row, static_cast<DWORD>(c.line.size())), c.line);
        const auto attrs = line_attributes(row, static_cast<DWORD>(c.line.size()));
        ASSERT_EQ(attrs.size(), c.line.size());
        for (std::size_t i = 0; i < attrs.size(); ++i) {
            const bool in_tag = i >= 9 && i < 9 + c.tag_length;
            EXPECT_EQ(attrs[i], in_tag ? c.foreground : 0) << lg::level_name(c.level) << " column " << i;
        }
        EXPECT_EQ(info().wAttributes, 0) << "attributes not restored after " << lg::level_name(c.level);
    }
}

}  // namespace
