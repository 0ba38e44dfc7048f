// The console stream and sink on Windows handles that are not consoles (files,
// pipes) and on missing standard handles.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "log/console/console_sink.hpp"
#include "log/console/console_stream.hpp"

namespace lg = kestrune_gui::log;

namespace {

// Checks ConsoleStream and ConsoleSink while standard output or error is a temporary file, a pipe
// or a missing handle. A test first creates the target, then swaps it in as the standard handle,
// and only then opens the stream, because the swap has to be in place when the stream looks the
// handle up. Scopes end in the reverse order, so the previous standard handle is back before the
// target is closed. The results are read back through the file or pipe and compared byte for byte.
struct OwnedHandle {
    HANDLE h = nullptr;
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE handle) : h(handle) {}
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() { reset(); }
    // Leaves h null, so an explicit reset followed by the destructor closes the handle once.
    void reset() {
        // CreateFileW reports failure as INVALID_HANDLE_VALUE, while a handle never filled in is
        // null; neither may reach CloseHandle.
        if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
        h = nullptr;
    }
};

// Replaces a standard handle while it lives.
struct StdHandleSwap {
    DWORD which;
    HANDLE saved;
    // The initialiser reads the current handle before the body replaces it; the other way round
    // the old one would be lost. Neither handle is owned or closed here.
    StdHandleSwap(DWORD w, HANDLE h) : which(w), saved(GetStdHandle(w)) { SetStdHandle(w, h); }
    StdHandleSwap(const StdHandleSwap&) = delete;
    StdHandleSwap& operator=(const StdHandleSwap&) = delete;
    ~StdHandleSwap() { SetStdHandle(which, saved); }
};

std::wstring temp_path(const wchar_t* name) {
    wchar_t dir[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, dir);
    // GetTempPathW returns the length without the terminator, and the path ends in a backslash, so
    // the name follows directly. The process id keeps parallel runs apart; within one process the
    // same name gives the same path.
    return std::wstring(dir, n) + name + std::to_wstring(GetCurrentProcessId());
}

// A temporary file, its bytes read back through a second handle.
struct TempFile {
    std::wstring path;
    OwnedHandle handle;
    // Relies on path being declared before handle, as members are initialised in that order.
    // CREATE_ALWAYS empties a file left by an earlier run.
    explicit TempFile(const wchar_t* name)
        : path(temp_path(name)),
          handle(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr)) {}
    ~TempFile() {
        // The file was opened without FILE_SHARE_DELETE, so DeleteFileW would fail while this
        // handle is open.
        handle.reset();
        DeleteFileW(path.c_str());
    }
    std::string text() const {
        // Has to share writing, since the first handle still holds write access. A separate handle
        // has its own file position, so reading does not move the writer's.
        OwnedHandle r(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
        std::string out;
        char buf[4096];
        DWORD got = 0;
        while (ReadFile(r.h, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
        return out;
    }
};

// An anonymous pipe; `drain` reads everything until the write end is closed.
struct Pipe {
    OwnedHandle read, write;
    Pipe() { CreatePipe(&read.h, &write.h, nullptr, 0); }
    std::string drain() {
        // Once the last write handle is gone, ReadFile returns the remaining bytes and then fails,
        // which ends the loop. With a write end still open it would wait forever.
        write.reset();
        std::string out;
        char buf[4096];
        DWORD got = 0;
        while (ReadFile(read.h, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
        return out;
    }
};

// Holds UTF-8 sequences of two, three and four bytes, so a conversion to any code page would show
// in the comparison.
constexpr std::string_view utf8_text = "caf\xc3\xa9 \xe2\x9d\x8c \xf0\x9f\x93\xa2 line\n";

std::intptr_t native(HANDLE h) { return reinterpret_cast<std::intptr_t>(h); }

TEST(WindowsConsoleStream, FilesAndPipesAreNotConsolesAndGetTheBytesAsTheyAre) {
    for (const auto which : {lg::StandardStream::Output, lg::StandardStream::Error}) {
        const DWORD id = which == lg::StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
        SCOPED_TRACE(id == STD_OUTPUT_HANDLE ? "standard output" : "standard error");
        {
            TempFile file(L"kestrune-stream-");
            ASSERT_NE(file.handle.h, INVALID_HANDLE_VALUE);
            StdHandleSwap swap(id, file.handle.h);
            auto stream = lg::ConsoleStream::open(which);
            EXPECT_FALSE(stream.is_console());
            EXPECT_FALSE(stream.virtual_terminal());
            // No attributes on a file: colour calls do nothing and write nothing.
            EXPECT_TRUE(stream.set_colour(lg::Level::Error));
            EXPECT_TRUE(stream.write(utf8_text));
            EXPECT_TRUE(stream.restore_colour());
            EXPECT_TRUE(stream.write(""));
            EXPECT_EQ(file.text(), utf8_text);  // UTF-8, no BOM, LF stays LF
        }
        {
            Pipe pipe;
            StdHandleSwap swap(id, pipe.write.h);
            auto stream = lg::ConsoleStream::open(which);
            EXPECT_FALSE(stream.is_console());
            EXPECT_TRUE(stream.write(utf8_text));
            auto moved = std::move(stream);
            EXPECT_TRUE(moved.write("x"));
            EXPECT_TRUE(stream.write("dropped"));  // NOLINT(bugprone-use-after-move): moved-from, a missing stream
            // Here `moved` is still alive, so drain can only finish if the stream holds no
            // duplicate of the write handle.
            EXPECT_EQ(pipe.drain(), std::string(utf8_text) + "x");
        }
    }
}

TEST(WindowsConsoleStream, MissingStandardHandleDiscardsWrites) {
    // GetStdHandle gives null when the process has no such handle and INVALID_HANDLE_VALUE on
    // failure; both must count as missing.
    for (const HANDLE missing : {HANDLE(nullptr), INVALID_HANDLE_VALUE}) {
        for (const auto which : {lg::StandardStream::Output, lg::StandardStream::Error}) {
            StdHandleSwap swap(which == lg::StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE, missing);
            auto stream = lg::ConsoleStream::open(which);
            EXPECT_FALSE(stream.is_console());
            EXPECT_FALSE(stream.virtual_terminal());
            EXPECT_TRUE(stream.write(utf8_text));
            EXPECT_TRUE(stream.set_colour(lg::Level::Info));
            EXPECT_TRUE(stream.restore_colour());
        }
    }
}

TEST(WindowsConsoleStream, BrokenPipeIsAWriteErrorAndLargeWritesArriveWhole) {
    {
        Pipe pipe;
        pipe.read.reset();
        auto stream = lg::ConsoleStreamAccess::wrap(native(pipe.write.h), false, false);
        // A lost reader is reported as false, unlike a missing handle, where a discarded write
        // counts as success.
        EXPECT_FALSE(stream.write("nobody reads this\n"));
    }
    {
        // Far more than a pipe's buffer: the stream keeps writing until all is out.
        Pipe pipe;
        std::string big;
        // The running number makes every line different, so a lost, repeated or reordered piece
        // changes the result.
        for (int i = 0; big.size() < 1'000'000; ++i) big += std::to_string(i) + "\xe2\x9d\x8c\n";
        std::string received;
        // Has to run before the write starts: a full pipe blocks the writer until somebody reads.
        std::thread reader([&] {
            char buf[65536];
            DWORD got = 0;
            while (ReadFile(pipe.read.h, buf, sizeof buf, &got, nullptr) && got > 0) received.append(buf, got);
        });
        {
            auto stream = lg::ConsoleStreamAccess::wrap(native(pipe.write.h), false, false);
            EXPECT_TRUE(stream.write(big));
        }
        // Ends the reader's loop; joining before this would wait forever. After the join,
        // `received` can be read without a lock.
        pipe.write.reset();
        reader.join();
        EXPECT_EQ(received.size(), big.size());
        // Compared inside EXPECT_TRUE so that a failure does not print a megabyte of text twice.
        EXPECT_TRUE(received == big);
    }
}

// The whole console sink over the standard handles as a GUI program started
// with redirected output sees them: files, no console, so no escape bytes
// unless TERM asks for them.
TEST(WindowsConsoleSink, RedirectedStandardHandlesGetPlainOrAnsiLines) {
    struct Case {
        const char* term;  // nullptr: TERM unset
        lg::ColourMode mode;
        const char* out;
        const char* err;
    };
    // In the second case the colour (34 blue, 31 red) starts before the tag and is reset after the
    // tag's blank, so time and message stay uncoloured.
    const Case cases[] = {
        {nullptr, lg::ColourMode::None, "01:02:03 [INFO] Starting app \xe2\x9d\x8c\n", "01:02:03 [ERROR] lost\n"},
        {"xterm", lg::ColourMode::Ansi, "01:02:03 \x1b[0m\x1b[34m[INFO] \x1b[0mStarting app \xe2\x9d\x8c\n",
         "01:02:03 \x1b[0m\x1b[31m[ERROR] \x1b[0mlost\n"},
    };
    for (const auto& c : cases) {
        TempFile out(L"kestrune-sink-out-"), err(L"kestrune-sink-err-");
        lg::ColourEnvironment env;
        if (c.term) env.term = c.term;
        {
            StdHandleSwap swap_out(STD_OUTPUT_HANDLE, out.handle.h);
            StdHandleSwap swap_err(STD_ERROR_HANDLE, err.handle.h);
            // Midnight plus 1 h, 2 min and 3 s gives the expected 01:02:03. The sink gets this as
            // its clock, so the output does not depend on when the test runs.
            const auto at = std::chrono::sys_days(std::chrono::year{2026} / 1 / 2) + std::chrono::hours(1) +
                            std::chrono::minutes(2) + std::chrono::seconds(3);
            lg::ConsoleSink sink(lg::LevelFilter::Debug, lg::ConsoleStream::open(lg::StandardStream::Output),
                                 lg::ConsoleStream::open(lg::StandardStream::Error), env, [at] { return at; });
            EXPECT_EQ(sink.output_mode(), c.mode);
            EXPECT_EQ(sink.error_mode(), c.mode);
            sink.write(lg::Record{lg::Level::Info, "kestrune_gui", "Starting app \xe2\x9d\x8c", "", 0}, 1);
            sink.write(lg::Record{lg::Level::Error, "kestrune_gui::worker_thread", "lost", "", 0}, 2);
        }
        EXPECT_EQ(out.text(), c.out);
        EXPECT_EQ(err.text(), c.err);
    }
}

}  // namespace
