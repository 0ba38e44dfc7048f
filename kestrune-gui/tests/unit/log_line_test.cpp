/*
 * Checks the exact bytes that the console and file sinks write, and how LogFile opens, truncates
 * and guards its file. The console tests give the sink descriptors of temporary files and a fixed
 * clock, write records and read the files back by path. The LogFile tests work in a folder of
 * their own, named after the process.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "fixtures/read_file.hpp"
#include "log/console/console_sink.hpp"
#include "log/file_sink.hpp"
#include "log/line_format.hpp"

namespace lg = kestrune_gui::log;
using kestrune_test::read_file;
using namespace std::chrono;

namespace {

// 14:03:27 UTC on some day.
system_clock::time_point at(int h, int m, int s) {
    // Hours may run past 23 and then reach into the next day, which TimeIsUtcTimeOfDayWithoutDate
    // relies on.
    return sys_days(year{2026} / 12 / 16) + hours(h) + minutes(m) + seconds(s);
}
lg::Clock fixed(system_clock::time_point t) {
    return [t] { return t; };
}

// A temporary file opened as a raw descriptor, for a console stream to write to.
struct TempFile {
    std::filesystem::path path;
    int fd;
    // The process id in the name keeps test processes that run at the same time apart. path is
    // declared before fd and so is initialised first, as the open call needs it.
    explicit TempFile(const std::string& name)
        : path(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))),
          fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {}
    ~TempFile() {
        ::close(fd);
        std::filesystem::remove(path);
    }
    // Reads by path and not through fd, so the offset at which the sink writes stays where it is.
    std::string text() const { return read_file(path); }
};

// Module, source file and line are the same for each record, so the expected lines differ only by
// level and message.
lg::Record record(lg::Level level, std::string_view message) {
    return lg::Record{level, "kestrune_gui::worker_thread", message, "src/x.cpp", 42};
}

// The order of the members matters: both files must be open before the sink wraps their
// descriptors, and they are closed only after the sink is gone.
struct ConsoleFixture {
    TempFile out{"kestrune-out"}, err{"kestrune-err"};
    lg::ConsoleSink sink;
    explicit ConsoleFixture(const lg::ColourEnvironment& env, bool console = false,
                            system_clock::time_point when = at(14, 3, 27))
        : sink(lg::LevelFilter::Debug, lg::ConsoleStreamAccess::wrap(out.fd, console, console),
               lg::ConsoleStreamAccess::wrap(err.fd, console, console), env, fixed(when)) {}
};

TEST(LogLine, EachLevelInEachSink) {
    struct Case {
        lg::Level level;
        std::string console_out, console_err, file;
    };
    // Only errors go to the second stream. Debug is missing from the file because the file sink's
    // limit is Info, and Trace is missing everywhere because the console's limit is Debug. Thread
    // number and module appear from Debug on, not in the plainer levels.
    const std::vector<Case> cases{
        {lg::Level::Error, "", "14:03:27 [ERROR] m\n", "14:03:27 [ERROR] m\n"},
        {lg::Level::Warn, "14:03:27 [WARN] m\n", "", "14:03:27 [WARN] m\n"},
        {lg::Level::Info, "14:03:27 [INFO] m\n", "", "14:03:27 [INFO] m\n"},
        {lg::Level::Debug, "14:03:27 [DEBUG] (2) kestrune_gui::worker_thread: m\n", "", ""},
        {lg::Level::Trace, "", "", ""},
    };
    for (const auto& c : cases) {
        ConsoleFixture console(lg::ColourEnvironment{.no_color = true, .term = {}});
        const auto file_path = std::filesystem::temp_directory_path() / ("kestrune-file-" + std::to_string(::getpid()));
        {
            auto file = lg::LogFile::create(file_path.string());
            ASSERT_TRUE(std::holds_alternative<lg::LogFile>(file));
            // The sink takes over the open file and holds it until the end of this block, so the
            // file is read and removed after it has been closed.
            lg::FileSink sink(lg::LevelFilter::Info, std::move(std::get<lg::LogFile>(file)), fixed(at(14, 3, 27)));
            sink.write(record(c.level, "m"), 2);
        }
        console.sink.write(record(c.level, "m"), 2);
        EXPECT_EQ(console.out.text(), c.console_out) << lg::level_name(c.level);
        EXPECT_EQ(console.err.text(), c.console_err) << lg::level_name(c.level);
        EXPECT_EQ(read_file(file_path), c.file) << lg::level_name(c.level);
        std::filesystem::remove(file_path);
    }
}

TEST(LogLine, TraceShowsSourceLocationWhenAdmitted) {
    TempFile out{"kestrune-trace"}, err{"kestrune-trace-err"};
    // Uses its own sink because ConsoleFixture is fixed at Debug, which would drop this record.
    lg::ConsoleSink sink(lg::LevelFilter::Trace, lg::ConsoleStreamAccess::wrap(out.fd, false, false),
                         lg::ConsoleStreamAccess::wrap(err.fd, false, false), {}, fixed(at(1, 2, 3)));
    sink.write(record(lg::Level::Trace, "n2n: hello"), 7);
    EXPECT_EQ(out.text(), "01:02:03 [TRACE] (7) kestrune_gui::worker_thread: [src/x.cpp:42] n2n: hello\n");
}

TEST(LogLine, AnsiBytesAroundTheTagOnly) {
    ConsoleFixture console(lg::ColourEnvironment{.no_color = false, .term = "xterm-256color"});
    // Has no source file and line number 0, which leaves no mark on the line because Info does not
    // show them.
    console.sink.write(lg::Record{lg::Level::Info, "kestrune_gui", "Starting app", "", 0}, 1);
    console.sink.write(record(lg::Level::Debug, "worker thread recieved FetchUpdateInfo signal"), 2);
    console.sink.write(record(lg::Level::Warn, "w"), 2);
    console.sink.write(record(lg::Level::Error, "e"), 2);
    // Each tag is preceded by a reset and its colour, and the reset after it follows the tag's
    // trailing space. Time, module and message stay uncoloured.
    EXPECT_EQ(console.out.text(),
              "14:03:27 \x1b[0m\x1b[34m[INFO] \x1b[0mStarting app\n"
              "14:03:27 \x1b[0m\x1b[36m[DEBUG] \x1b[0m(2) kestrune_gui::worker_thread: "
              "worker thread recieved FetchUpdateInfo signal\n"
              "14:03:27 \x1b[0m\x1b[33m[WARN] \x1b[0mw\n");
    EXPECT_EQ(console.err.text(), "14:03:27 \x1b[0m\x1b[31m[ERROR] \x1b[0me\n");
}

TEST(LogLine, TimeIsUtcTimeOfDayWithoutDate) {
    struct Case {
        system_clock::time_point when;
        std::string text;
    };
    // 24:00:00 wraps to midnight, and 999 milliseconds are cut off rather than rounded up to the
    // next second. The default time point is the clock's epoch, itself midnight UTC.
    for (const auto& c : {Case{at(23, 59, 59), "23:59:59"}, Case{at(24, 0, 0), "00:00:00"},
                          Case{at(0, 0, 0) + milliseconds(999), "00:00:00"}, Case{at(9, 5, 7), "09:05:07"},
                          Case{system_clock::time_point{}, "00:00:00"}}) {
        const auto t = lg::utc_time_of_day(c.when);
        EXPECT_EQ(std::string(t.data(), t.size()), c.text);
    }
}

TEST(LogLine, LineBreakInMessageIsWrittenAsIs) {
    ConsoleFixture console(lg::ColourEnvironment{.no_color = true, .term = {}});
    console.sink.write(record(lg::Level::Info, "first\nsecond"), 1);
    // The second part gets no time or tag of its own, so one record may cover several lines of
    // output.
    EXPECT_EQ(console.out.text(), "14:03:27 [INFO] first\nsecond\n");
}

TEST(LogLine, LongMessagePassesThroughTheBuffer) {
    ConsoleFixture console(lg::ColourEnvironment{.no_color = true, .term = {}});
    // Longer than three full buffers by five characters, so the message cannot be written in one
    // piece and has to come out unbroken over several.
    const std::string big(3 * lg::ConsoleSink::buffer_size + 5, 'x');
    console.sink.write(record(lg::Level::Info, big), 1);
    EXPECT_EQ(console.out.text(), "14:03:27 [INFO] " + big + "\n");
}

// A failed write drops the rest of that record only; the next one is whole.
TEST(LogLine, FailedWriteEndsThatRecordOnly) {
    ConsoleFixture console(lg::ColourEnvironment{.no_color = true, .term = {}});
    // Keeps the temporary file reachable while the descriptor's number points elsewhere. The sink
    // goes on using the same number and notices nothing of the swap.
    const int saved = ::dup(console.out.fd);
    // Opens normally, but writing to it fails with "no space left on device".
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    ::dup2(full, console.out.fd);
    console.sink.write(record(lg::Level::Info, "lost"), 1);
    ::dup2(saved, console.out.fd);
    ::close(saved);
    ::close(full);
    // If any of the failed record were still in the buffer, it would show up in front of this
    // line.
    console.sink.write(record(lg::Level::Info, "kept"), 1);
    EXPECT_EQ(console.out.text(), "14:03:27 [INFO] kept\n");

    // Opening succeeds even here, so the failure comes only with the write.
    auto file = lg::LogFile::create("/dev/full");
    ASSERT_TRUE(std::holds_alternative<lg::LogFile>(file));
    lg::FileSink sink(lg::LevelFilter::Info, std::move(std::get<lg::LogFile>(file)));
    sink.write(record(lg::Level::Error, "nowhere"), 1);  // must simply return
}

TEST(LogFile, CreateTruncatesAndReportsErrors) {
    const auto dir = std::filesystem::temp_directory_path() / ("kestrune-logfile-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto path = dir / "kestrune.log";
    // The temporary stream is closed at the end of this statement, so the old text is in the file
    // before create is called.
    std::ofstream(path) << "old run\n";
    {
        auto file = lg::LogFile::create(path.string());
        ASSERT_TRUE(std::holds_alternative<lg::LogFile>(file));
        EXPECT_EQ(read_file(path), "");
        // The text must be readable straight after the write, while the LogFile is still open.
        EXPECT_TRUE(std::get<lg::LogFile>(file).write("new\n"));
        // Readable by others while written.
        EXPECT_EQ(read_file(path), "new\n");
    }
    std::filesystem::remove(path);
    // A directory cannot be opened for writing, not even by root, so this failure does not depend
    // on who runs the tests.
    std::filesystem::create_directory(path);  // a directory of that name
    auto failed = lg::LogFile::create(path.string());
    ASSERT_TRUE(std::holds_alternative<std::string>(failed));
    // The wording is left open; it only has to say something.
    EXPECT_FALSE(std::get<std::string>(failed).empty());
    std::filesystem::remove_all(dir);
}

// A second instance in the same folder: refused before anything is truncated,
// with words that name the cause; readers still read; free again once closed.
TEST(LogFile, OwnedByTheFirstOpenUntilItCloses) {
    const auto dir = std::filesystem::temp_directory_path() / ("kestrune-logowner-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto path = (dir / "kestrune.log").string();
    {
        auto first = lg::LogFile::create(path);
        ASSERT_TRUE(std::holds_alternative<lg::LogFile>(first));
        ASSERT_TRUE(std::get<lg::LogFile>(first).write("12:00:00 [INFO] Starting app\n"));
        // Fails although both opens come from the same process, so the guard works between two
        // LogFile objects and not only between processes.
        auto second = lg::LogFile::create(path);
        ASSERT_TRUE(std::holds_alternative<std::string>(second));
        EXPECT_EQ(std::get<std::string>(second), lg::LogFile::in_use_text);
        EXPECT_EQ(read_file(path), "12:00:00 [INFO] Starting app\n");
        // The refused attempt must not disturb the owner: its next line follows the first one
        // directly.
        ASSERT_TRUE(std::get<lg::LogFile>(first).write("12:00:01 [INFO] Shutting down\n"));
        EXPECT_EQ(read_file(path), "12:00:00 [INFO] Starting app\n12:00:01 [INFO] Shutting down\n");
    }
    // The block above has destroyed the first LogFile, which frees the name. This open then
    // truncates as usual.
    auto again = lg::LogFile::create(path);
    ASSERT_TRUE(std::holds_alternative<lg::LogFile>(again));
    EXPECT_EQ(read_file(path), "");
    std::filesystem::remove_all(dir);
}

}  // namespace
