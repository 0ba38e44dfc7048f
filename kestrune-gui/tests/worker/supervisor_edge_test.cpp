// The edge supervisor with a real child process: the worker runs on its own
// thread as start-up runs it, the fake edge stands in for n2n in the working
// directory, and the test sees exactly what the window would see.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fixtures/edge/fake_edge_setup.hpp"
#include "fixtures/edge/fake_edge_worker.hpp"
#include "fixtures/edge/fake_edge_writer.hpp"
#include "fixtures/edge/namespace_right.hpp"
#include "fixtures/log_capture.hpp"
#include "fixtures/log_mark.hpp"
#include "fixtures/network/held_udp_port.hpp"
#include "fixtures/process_uid.hpp"
#include "fixtures/wait.hpp"
#include "log/logger.hpp"
#include "messages/channels.hpp"
#include "worker_thread/edge/output_pump.hpp"
#include "worker_thread/edge/process/edge_process.hpp"
#include "worker_thread/run.hpp"

namespace wt = kestrune_gui::worker_thread;
namespace ch = kestrune_gui::channel;
namespace lg = kestrune_gui::log;
namespace kt = kestrune_test;
using Settings = kestrune_gui::settings::ConnectionSettings;
using kt::count, kt::demo_settings, kt::describe, kt::eventually, kt::is_started, kt::is_stopped, kt::problems,
    kt::summary, kt::texts, kt::Worker;
using namespace std::chrono_literals;

namespace {

// Whether some record of this level ends with this message (the layout around it is the sinks' business).
bool has_record(const std::string& log, const std::string& level, const std::string& message) {
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("[" + level + "]") != std::string::npos && line.ends_with(message)) return true;
    }
    return false;
}

class EdgeSupervisor : public ::testing::Test {
protected:
    kt::FakeEdgeDir dir{KESTRUNE_FAKE_EDGE};
    // Each test reads its own records, from the logger at its most verbose.
    kt::LogMark mark{lg::LevelFilter::Trace, lg::LevelFilter::Trace};
};

struct ArgumentCase {
    Settings settings;
    std::vector<std::string> arguments;
};

TEST_F(EdgeSupervisor, GivesEachOptionAndValueAsTwoArgumentsAndTheKeyOnlyInTheEnvironment) {
    // A key inherited from whoever started Kestrune never reaches the edge.
    ::setenv("N2N_KEY", "inheritedkey", 1);
    const std::vector<ArgumentCase> cases = {
        {demo_settings(), {"-c", "harborguild", "-l", "sn.example:10090", "-v", "-d", "", "-t", "PORT", "-f"}},
        {{"sn.example:10090", "harborguild", "mudorqtel", true, "tap0"},
         {"-c", "harborguild", "-l", "sn.example:10090", "-v", "-d", "tap0", "-S", "-t", "PORT", "-f"}},
        {{"", "", "", false, ""}, {"-c", "", "-l", "", "-v", "-d", "", "-t", "PORT", "-f"}},
        {{" sn example:1 ", "harbor guild", "key with blanks", true, "my tap"},
         {"-c", "harbor guild", "-l", " sn example:1 ", "-v", "-d", "my tap", "-S", "-t", "PORT", "-f"}},
        {{"-S", "a\"b\\c", "-k", false, "-f=x\ty"},
         {"-c", "a\"b\\c", "-l", "-S", "-v", "-d", "-f=x\ty", "-t", "PORT", "-f"}},
    };
    {
        Worker w;
        for (const auto& c : cases) {
            w.start(c.settings);
            ASSERT_TRUE(is_started(w.next()));
            const auto record = dir.take_record();
            ASSERT_TRUE(record);
            EXPECT_EQ(record->argv0, "./edge");
            EXPECT_EQ(kt::with_port_named(record->args), c.arguments);
            if (c.settings.key.empty()) {
                EXPECT_FALSE(record->key) << *record->key;
            } else {
                EXPECT_EQ(record->key, c.settings.key);
                for (const auto& arg : record->args) EXPECT_EQ(arg.find(c.settings.key), std::string::npos) << arg;
                std::ifstream cmdline("/proc/" + std::to_string(record->pid) + "/cmdline");
                std::string listed((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
                EXPECT_EQ(listed.find(c.settings.key), std::string::npos);
            }
            w.stop();
            EXPECT_TRUE(is_stopped(w.until_stopped().back()));
        }
    }
    ::unsetenv("N2N_KEY");
    const auto log = mark.all();
    EXPECT_EQ(count(mark.new_out(), "starting n2n\n"), cases.size()) << log;
    for (const char* key : {"mudorqtel", "key with blanks", "inheritedkey"})
        EXPECT_EQ(log.find(key), std::string::npos) << key;
}

TEST_F(EdgeSupervisor, HandsDownOnlyTheStandardStreamsAndDefaultSignals) {
    const int stray = ::open("/dev/null", O_RDONLY);  // not close-on-exec
    ASSERT_GE(stray, 3);
    ::signal(SIGPIPE, SIG_IGN);  // as the program does
    sigset_t usr1, previous;
    ::sigemptyset(&usr1);
    ::sigaddset(&usr1, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &usr1, &previous);
    Worker w;  // its thread inherits the mask
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);

    w.start();
    ASSERT_TRUE(is_started(w.next()));
    const auto record = dir.take_record();
    ASSERT_TRUE(record);
    std::vector<int> fds;
    for (const auto& [fd, target] : record->fds) {
        fds.push_back(fd);
        if (fd == 1) {
            EXPECT_TRUE(target.starts_with("pipe:")) << target;
        } else if (fd == 0 || fd == 2) {
            std::error_code ec;
            EXPECT_EQ(target, std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string());
        }
    }
    std::sort(fds.begin(), fds.end());
    EXPECT_EQ(fds, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(record->sigpipe, "default");
    EXPECT_EQ(record->blocked, 0);
    w.stop();
    EXPECT_TRUE(is_stopped(w.until_stopped().back()));
    ::close(stray);
    ::signal(SIGPIPE, SIG_DFL);
}

TEST_F(EdgeSupervisor, StartWhileHeldLaunchesNothing) {
    Worker w;
    w.start();
    ASSERT_TRUE(is_started(w.next()));
    w.start();
    w.stop();
    const auto rest = w.until_stopped();
    EXPECT_EQ(summary(rest), "N2NStopped ");
    EXPECT_LE(dir.records().size(), 1u);
    w.join();
    const auto out = mark.new_out();
    EXPECT_EQ(count(out, "n2n already running\n"), 1u) << out;
    EXPECT_EQ(count(out, "starting n2n\n"), 1u);
    EXPECT_LT(out.find("n2n already running"), out.find("recieved StopN2N"));
}

TEST_F(EdgeSupervisor, StopWithNoneHeldDoesNothing) {
    Worker w;
    w.stop();
    w.join();
    EXPECT_FALSE(w.next(100ms));
    EXPECT_TRUE(w.closed);
    const auto out = mark.new_out();
    EXPECT_NE(out.find("recieved StopN2N signal"), std::string::npos);
    EXPECT_EQ(out.find("n2n already running"), std::string::npos);
    EXPECT_EQ(out.find("starting n2n"), std::string::npos);
    EXPECT_EQ(out.find("no more lines"), std::string::npos);
    EXPECT_EQ(mark.new_err(), "");
}

// An edge that ignores SIGTERM is killed all the same, and what it printed
// before is still forwarded, in order, before N2NStopped.
TEST_F(EdgeSupervisor, StopForwardsEverythingPrintedThenEnds) {
    dir.script("ignore-term\nlines 200 line\ntouch printed\nhang\n");
    Worker w;
    w.start();
    ASSERT_TRUE(eventually([&] { return dir.exists("printed"); }));
    w.stop();
    auto reports = w.until_stopped();
    ASSERT_GE(reports.size(), 2u);
    EXPECT_TRUE(is_started(reports.front()));
    EXPECT_TRUE(is_stopped(reports.back()));
    std::vector<std::string> expected;
    for (int i = 1; i <= 200; ++i) expected.push_back("line" + std::to_string(i));
    EXPECT_EQ(texts(reports), expected);
    EXPECT_EQ(reports.size(), 202u);
    const auto record = dir.take_record();
    ASSERT_TRUE(record);
    EXPECT_FALSE(kt::process_exists(record->pid));  // killed and reaped
    EXPECT_TRUE(kt::own_children().empty());
    const auto out = mark.new_out();
    EXPECT_TRUE(has_record(out, "TRACE", "n2n: line1")) << out;
    EXPECT_LT(out.find("n2n: line200\n"), out.find("no more lines from n2n\n"));
}

TEST_F(EdgeSupervisor, EdgeEndingByItselfThenANewStart) {
    dir.script("out bye\\n\nexit 3\n");
    Worker w;
    w.start();
    const std::string run = "N2NStarted OutputLine(bye) N2NProblem(The edge ended by itself.) N2NStopped ";
    EXPECT_EQ(summary(w.until_stopped()), run);
    // At once, as a window may: the old edge is gone and a new one starts.
    w.start();
    EXPECT_EQ(summary(w.until_stopped()), run);
    EXPECT_EQ(dir.records().size(), 2u);
    EXPECT_TRUE(kt::own_children().empty());
    w.join();
    const auto out = mark.new_out();
    EXPECT_EQ(count(out, "no more lines from n2n\n"), 2u);
    EXPECT_EQ(out.find("n2n already running"), std::string::npos);
    // The story for support, in the file's records: each launch, its end and the problem.
    const auto file = kt::LogCapture::file().substr(mark.file);
    EXPECT_EQ(count(file, "[INFO] launched n2n: " + (dir.path() / "edge").string() + "\n"), 2u) << file;
    EXPECT_EQ(count(file, "[INFO] n2n ended by itself after "), 2u) << file;
    EXPECT_EQ(count(file, "[INFO] n2n problem: The edge ended by itself.\n"), 2u) << file;
}

// A stopped edge is not one that ended by itself: no problem, and the log says it was stopped.
TEST_F(EdgeSupervisor, StoppedEdgeRaisesNoProblem) {
    dir.script("out hello\\n\ntouch up\nhang\n");
    Worker w;
    w.start();
    ASSERT_TRUE(eventually([&] { return dir.exists("up"); }));
    w.stop();
    const auto reports = w.until_stopped();
    EXPECT_EQ(summary(reports), "N2NStarted OutputLine(hello) N2NStopped ");
    const auto file = kt::LogCapture::file().substr(mark.file);
    EXPECT_EQ(count(file, "[INFO] n2n was stopped after "), 1u) << file;
    EXPECT_EQ(count(file, "ended by itself"), 0u) << file;
}

// The real edge's failure lines, from a fake edge that prints them as the real
// one does: each problem follows its line, before N2NStopped, once, and is
// logged once; a harmless line raises nothing.
TEST_F(EdgeSupervisor, FailureLinesRaiseTheirProblemBeforeN2NStopped) {
    const std::string tap =
        "17/Dec/2026 17:40:01 [tuntap_linux.c:136] ERROR: tuntap ioctl(TUNSETIFF, IFF_TAP) error: "
        "Device or resource busy[-1]";
    const std::string root =
        "17/Dec/2026 17:40:01 [edge.c:1127] ERROR: unable to become root [1/Operation not permitted]";
    dir.script("out " + root + "\\n\nlines 600 flood\nout " + tap + "\\n\nout " + tap +
               "\\n\nlines 600 after\nexit 1\n");
    Worker w;
    w.start();
    // Unread until every line has been sent: the flood overwrites lines, never the problem.
    ASSERT_TRUE(eventually([&] { return mark.new_out().find("no more lines from n2n\n") != std::string::npos; }));
    const auto reports = w.until_stopped();
    EXPECT_GT(w.lost, 0u);
    const std::string busy =
        "The edge's network device is already in use, by another edge or VPN. End that one, then "
        "press Start.";
    EXPECT_EQ(problems(reports), std::vector<std::string>{busy}) << summary(reports);
    ASSERT_GE(reports.size(), 2u);
    EXPECT_TRUE(is_stopped(reports.back()));
    const auto file = kt::LogCapture::file().substr(mark.file);
    EXPECT_EQ(count(file, "[INFO] n2n problem: " + busy + "\n"), 1u) << file;
    EXPECT_EQ(count(file, "n2n problem: "), 1u) << file;
}

struct OutputCase {
    std::string script;
    std::vector<std::string> lines;
};

TEST_F(EdgeSupervisor, SplitsTheOutputIntoLines) {
    const std::string r = "\xEF\xBF\xBD";
    const std::string most(16384, 'y');
    const std::vector<OutputCase> cases = {
        {"out a\\r\\nb\\n\\nc\n", {"a", "b", "", "c"}},
        {"out one\\r\\ntwo\\r\\n\\n\\r\\nlast\n", {"one", "two", "", "", "last"}},
        {"out bad \\xff utf-8\\n\nout cut \\xe2\\x82\n", {"bad " + r + " utf-8", "cut " + r}},
        {"repeat 12000 x\nout \\n\n", {std::string(12000, 'x')}},
        {"repeat 16394 y\nout \\n\n", {most, std::string(10, 'y')}},
    };
    Worker w;
    for (const auto& c : cases) {
        dir.script(c.script);
        w.start();
        const auto reports = w.until_stopped();
        ASSERT_GE(reports.size(), 2u);
        EXPECT_TRUE(is_started(reports.front())) << c.script;
        EXPECT_TRUE(is_stopped(reports.back())) << c.script;
        const auto lines = texts(reports);
        EXPECT_EQ(reports.size(), lines.size() + 3);
        EXPECT_EQ(problems(reports), std::vector<std::string>{"The edge ended by itself."}) << c.script;
        EXPECT_TRUE(lines == c.lines) << c.script << ": " << summary(reports);
    }
}

struct LaunchFailure {
    const char* what;
    void (*make)(const std::filesystem::path& edge);
    std::string reason;
    // The problem the window shows, with FOLDER and EDGE for the working
    // directory and the edge's full path.
    std::string problem;
};

std::string with_place(std::string text, const std::filesystem::path& folder) {
    const auto put = [&](const std::string& name, const std::string& value) {
        for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
            text.replace(at, name.size(), value);
    };
    put("EDGE", (folder / "edge").string());
    put("FOLDER", folder.string());
    return text;
}

const std::string put_edge = "Put n2n's edge built for this computer there, then press Start.";
constexpr std::string_view musl_loader = "/lib/ld-musl-x86_64.so.1";

void write_program(const std::filesystem::path& file, const std::string& content) {
    std::ofstream(file, std::ios::binary) << content;
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
}

std::string read_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The program with the loader it names (its PT_INTERP) made `loader`, as a
// build for another C library names its own.
std::string with_loader(const std::filesystem::path& program, std::string_view loader) {
    std::string bytes = read_bytes(program);
    const std::string_view ours = "/lib64/ld-linux-x86-64.so.2";
    const auto at = bytes.find(ours);
    EXPECT_NE(at, std::string::npos) << program << " names no loader " << ours;
    EXPECT_LE(loader.size(), ours.size());
    if (at == std::string::npos || loader.size() > ours.size()) return bytes;
    bytes.replace(at, ours.size(), std::string(loader) + std::string(ours.size() - loader.size(), '\0'));
    return bytes;
}

TEST_F(EdgeSupervisor, FailedLaunchTellsTheWindowWhyAndTheNextStartTriesAgain) {
    namespace fs = std::filesystem;
    const std::string no_program =
        "No edge program: Kestrune looked for edge in FOLDER (No such file or directory). "
        "Put n2n's edge there, then press Start.";
    const std::string not_executable =
        "Kestrune may not run EDGE (Permission denied). Make it executable: chmod +x "
        "EDGE, then press Start.";
    const std::vector<LaunchFailure> causes = {
        {"no edge", [](const fs::path&) {}, "No such file or directory", no_program},
        {"not executable",
         [](const fs::path& edge) {
             std::ofstream(edge) << "#!/bin/sh\n";
             fs::permissions(edge, fs::perms::owner_read | fs::perms::owner_write);
         },
         "Permission denied", not_executable},
        {"a directory", [](const fs::path& edge) { fs::create_directory(edge); }, "Permission denied", not_executable},
        {"not a program",
         [](const fs::path& edge) {
             std::ofstream(edge) << "garbage\n";
             fs::permissions(edge, fs::perms::owner_all);
         },
         "Exec format error",
         "EDGE is not a program for this system (Exec format error). Put n2n's edge built for this computer there, "
         "then press Start."},
        {"dangling link", [](const fs::path& edge) { fs::create_symlink("nowhere", edge); },
         "No such file or directory", no_program},
        {"a script whose interpreter is missing",
         [](const fs::path& edge) { write_program(edge, "#!/nonexistent/sh\necho hello\n"); },
         "No such file or directory",
         "EDGE cannot be run: its first line (#!/nonexistent/sh) names the program /nonexistent/sh, which is not on "
         "this computer. " +
             put_edge},
        {"a script with Windows line ends",
         [](const fs::path& edge) { write_program(edge, "#!/bin/sh\r\necho hello\r\n"); }, "No such file or directory",
         "EDGE cannot be run: its first line (#!/bin/sh) ends in a Windows line end, so the system looks for a "
         "program named /bin/sh and a carriage return. Save it with Unix line ends, or put n2n's edge built for "
         "this computer there, then press Start."},
        {"a program built for a loader this system lacks (musl)",
         [](const fs::path& edge) { write_program(edge, with_loader(KESTRUNE_FAKE_EDGE, musl_loader)); },
         "No such file or directory",
         "EDGE cannot be run: the loader it needs, /lib/ld-musl-x86_64.so.1, is not on this computer (it is built "
         "for another system: 32-bit, or musl). " +
             put_edge},
    };
    Worker w;
    for (const auto& cause : causes) {
        fs::remove_all(dir.path() / "edge");
        cause.make(dir.path() / "edge");
        w.start();
        const auto reports = w.until_stopped();
        const auto problem = with_place(cause.problem, fs::current_path());
        EXPECT_EQ(summary(reports), "N2NProblem(" + problem + ") N2NStopped ") << cause.what;
        EXPECT_TRUE(has_record(mark.new_out(), "INFO", "n2n problem: " + problem)) << cause.what << mark.new_out();
        EXPECT_TRUE(has_record(mark.new_err(), "ERROR", "starting n2n failed: ./edge: " + cause.reason))
            << cause.what << "\n"
            << mark.new_err();
    }
    EXPECT_TRUE(kt::own_children().empty());
    dir.install_edge();
    w.start();
    EXPECT_TRUE(is_started(w.next()));
    w.stop();
    EXPECT_TRUE(is_stopped(w.until_stopped().back()));
}

// An edge on a file system mounted noexec: chmod cannot help. The worker
// runs on a thread of a mount namespace of its own, where the working
// directory is a tmpfs mounted noexec. Needs root.
TEST_F(EdgeSupervisor, FailedLaunchOnANoexecFileSystemSaysSo) {
    if (::geteuid() != 0) GTEST_SKIP() << "a mount namespace needs root";
    namespace fs = std::filesystem;
    const fs::path mounted = dir.path() / "noexec";
    fs::create_directory(mounted);
    std::string setup_error, summary_seen;
    std::thread in_namespace([&] {
        // Mounts made here stay in this thread's namespace and go with it.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("kestrune-noexec", mounted.c_str(), "tmpfs", MS_NOEXEC, "mode=0755") != 0 ||
            ::chdir(mounted.c_str()) != 0) {
            setup_error = std::string("cannot mount a noexec tmpfs: ") + std::strerror(errno);
            return;
        }
        fs::copy_file(KESTRUNE_FAKE_EDGE, mounted / "edge");
        Worker w;
        w.start();
        summary_seen = summary(w.until_stopped());
    });
    in_namespace.join();
    if (!setup_error.empty()) GTEST_SKIP() << setup_error;
    EXPECT_FALSE(fs::exists(mounted / "edge")) << "the tmpfs was seen outside its namespace";
    const std::string problem = "Kestrune may not run " + (mounted / "edge").string() + ": the file system of " +
                                mounted.string() +
                                " does not allow running programs (it is mounted noexec). Start Kestrune in a folder "
                                "on another file system, with n2n's edge in it.";
    EXPECT_EQ(summary_seen, "N2NProblem(" + problem + ") N2NStopped ");
    EXPECT_TRUE(has_record(mark.new_err(), "ERROR", "starting n2n failed: ./edge: Permission denied"))
        << mark.new_err();
    EXPECT_TRUE(kt::own_children().empty());
}

// A NUL cannot reach the edge unchanged: such settings are a failed launch,
// and no edge is started.
TEST_F(EdgeSupervisor, SettingsWithANulAreAFailedLaunch) {
    const std::string nul("a\0b", 3);
    struct Case {
        void (*spoil)(Settings&, const std::string&);
        std::string reason;
    };
    const std::vector<Case> cases = {
        {[](Settings& s, const std::string& v) { s.supernode = v; }, "a setting holds a NUL character"},
        {[](Settings& s, const std::string& v) { s.channel = v; }, "a setting holds a NUL character"},
        {[](Settings& s, const std::string& v) { s.device = v; }, "a setting holds a NUL character"},
        {[](Settings& s, const std::string& v) { s.key = v; }, "the key holds a NUL character"},
    };
    Worker w;
    for (const auto& c : cases) {
        Settings settings = demo_settings();
        c.spoil(settings, nul);
        w.start(settings);
        EXPECT_EQ(summary(w.until_stopped()),
                  "N2NProblem(The edge could not be started: " + c.reason + ".) N2NStopped ");
        EXPECT_TRUE(dir.records().empty()) << c.reason;
    }
    EXPECT_TRUE(kt::own_children().empty());
}

// With no window left, the pump still drains the edge's output to its end.
TEST_F(EdgeSupervisor, ReadsToTheEndWithNoWindowReceiver) {
    dir.script("repeat 4000 " + std::string(250, 'z') + "\\n\ntouch done\nexit 0\n");
    Worker w;
    w.reports.reset();
    w.start();
    EXPECT_TRUE(eventually([&] { return dir.exists("done"); }));
    EXPECT_TRUE(eventually([&] { return mark.new_out().find("no more lines from n2n\n") != std::string::npos; }));
    EXPECT_EQ(count(mark.new_out(), "n2n: zzz"), 4000u);
}

// Shutdown, or the window's sender gone: the edge dies with the worker's
// event loop and the window gets no N2NStopped.
TEST_F(EdgeSupervisor, EndOfTheWorkerTakesTheEdgeAlong) {
    dir.script("ignore-term\nout hello\\n\nhang\n");
    for (const bool orderly : {true, false}) {
        Worker w;
        w.start();
        EXPECT_EQ(describe(*w.next()), "N2NStarted");
        EXPECT_EQ(describe(*w.next()), "OutputLine(hello)");
        const auto record = dir.take_record();
        ASSERT_TRUE(record);
        ASSERT_TRUE(kt::process_running(record->pid));
        if (orderly) {
            w.join();
        } else {
            w.commands.reset();
            w.thread.join();
        }
        EXPECT_FALSE(kt::process_exists(record->pid)) << "orderly " << orderly;
        EXPECT_TRUE(kt::own_children().empty());
        EXPECT_FALSE(w.next(100ms));
        EXPECT_TRUE(w.closed);
    }
    const auto out = mark.new_out();
    EXPECT_EQ(out.find("no more lines from n2n"), std::string::npos) << out;
    EXPECT_EQ(count(out, "worker thread closed\n"), 2u);
}

// N2NStopped means the edge is gone: one that closes its output but runs on
// is still held, and Stop still ends it.
TEST_F(EdgeSupervisor, EdgeThatClosesItsOutputStillRuns) {
    dir.script("out hi\\n\nclose-stdout\nhang\n");
    for (const bool stop : {true, false}) {
        Worker w;
        w.start();
        EXPECT_EQ(describe(*w.next()), "N2NStarted");
        EXPECT_EQ(describe(*w.next()), "OutputLine(hi)");
        const auto record = dir.take_record();
        ASSERT_TRUE(record);
        ASSERT_TRUE(eventually([&] { return mark.new_out().find("no more lines from n2n\n") != std::string::npos; }));
        w.start();
        EXPECT_FALSE(w.next(200ms));
        EXPECT_TRUE(kt::process_running(record->pid));
        if (stop) {
            w.stop();
            EXPECT_EQ(describe(*w.next()), "N2NStopped");
        } else {
            w.join();  // the output pump is waiting for the edge's end: torn down with it
            EXPECT_FALSE(w.next(100ms));
        }
        EXPECT_FALSE(kt::process_exists(record->pid));
    }
    EXPECT_EQ(count(mark.new_out(), "n2n already running\n"), 2u);
}

// The pid the fake edge wrote into this file, once it is there.
std::optional<pid_t> pid_in(const kt::FakeEdgeDir& dir, const std::string& name) {
    pid_t pid = 0;
    const bool written = eventually([&] {
        std::ifstream in(dir.path() / name);
        return static_cast<bool>(in >> pid);
    });
    return written ? std::optional<pid_t>(pid) : std::nullopt;
}

// Ends a process a failed test left behind.
void leave_none(pid_t pid) {
    if (kt::process_running(pid)) ::kill(pid, SIGKILL);
}

struct EdgeVariant {
    const char* name;
    const char* script;      // before "hang"
    bool file_capabilities;  // ./edge carries cap_net_admin+ep, as a real edge may
    bool needs_root;
    bool drops_privileges;  // to uid 65534, after it has started its child
};

// The real edge changes its credentials after start, and may be a file with
// capabilities: either clears a parent-death signal. However Kestrune ends,
// the edge and what it started still go with it.
const EdgeVariant edge_variants[] = {
    {"plain", "leave-child kid.pid\n", false, false, false},
    {"drops its privileges", "leave-child kid.pid\ndrop-privileges\n", false, true, true},
    {"file with capabilities", "leave-child kid.pid\n", true, true, false},
};

bool give_file_capabilities(const kt::FakeEdgeDir& dir) {
    const std::string command = "setcap cap_net_admin+ep '" + (dir.path() / "edge").string() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

// Kestrune as a process of its own: a child that runs the worker, has it
// start the edge and waits to be killed. Its pid (or -1).
pid_t fork_program_running_an_edge() {
    const pid_t program = ::fork();
    if (program == 0) {
        auto [to_worker, from_window] = ch::make_channel<wt::ToWorker>(wt::channel_capacity);
        auto [to_window, from_worker] = ch::make_channel<wt::ToMain>(wt::channel_capacity);
        std::thread worker(wt::run, std::move(from_window), std::move(to_window));
        (void)to_worker.send(wt::ToWorker::StartN2N{demo_settings()});
        for (;;) ::pause();
    }
    return program;
}

TEST_F(EdgeSupervisor, KilledProgramLeavesNoEdge) {
    for (const auto& variant : edge_variants) {
        SCOPED_TRACE(variant.name);
        if (variant.needs_root && ::getuid() != 0) {
            std::cout << "skipped \"" << variant.name << "\": needs root\n";
            continue;
        }
        if (variant.file_capabilities) {
            ASSERT_TRUE(give_file_capabilities(dir)) << "setcap (libcap2-bin) and root";
        }
        std::filesystem::remove(dir.path() / "kid.pid");
        dir.script(std::string(variant.script) + "hang\n");
        const pid_t program = fork_program_running_an_edge();
        ASSERT_GE(program, 0);
        const auto record = dir.take_record();
        ASSERT_TRUE(record);
        const auto kid = pid_in(dir, "kid.pid");
        ASSERT_TRUE(kid);
        EXPECT_TRUE(kt::process_running(record->pid));
        if (variant.drops_privileges) {
            EXPECT_TRUE(eventually([&] { return kt::process_uid(record->pid) == 65534u; })) << "still privileged";
        }
        ::kill(program, SIGKILL);
        ::waitpid(program, nullptr, 0);
        EXPECT_TRUE(eventually([&] { return !kt::process_running(record->pid); }));
        EXPECT_TRUE(eventually([&] { return !kt::process_running(*kid); }));
        leave_none(record->pid);
        leave_none(*kid);
        dir.install_edge();  // without capabilities again
    }
}

// Stop and the edge's own end take down what the edge started; one that left
// the edge's process group still holding the output cannot hold back
// N2NStopped. As root, the end of the keeper's PID namespace takes it too.
TEST_F(EdgeSupervisor, EveryEndingTakesDownWhatTheEdgeStarted) {
    struct Case {
        const char* script;
        bool stop;
        bool left_behind_survives;  // it made a session of its own (and the keeper has no PID namespace)
    };
    const Case cases[] = {
        {"out hi\\n\nleave-child kid.pid\nhang\n", true, false},
        {"out hi\\n\nleave-child kid.pid\nexit 0\n", false, false},
        {"out hi\\n\nleave-daemon kid.pid\nhang\n", true, true},
        {"out hi\\n\nleave-daemon kid.pid\nexit 0\n", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        std::filesystem::remove(dir.path() / "kid.pid");
        dir.script(c.script);
        Worker w;
        w.start();
        EXPECT_EQ(describe(*w.next()), "N2NStarted");
        EXPECT_EQ(describe(*w.next()), "OutputLine(hi)");
        const auto kid = pid_in(dir, "kid.pid");
        ASSERT_TRUE(kid);
        if (c.stop) w.stop();
        // Within the kill and the bounded drain of the pipe, well before the
        // 60 s the child sleeps.
        auto stopped = w.next(20s);
        if (!c.stop && stopped && !is_stopped(stopped)) {
            EXPECT_EQ(describe(*stopped), "N2NProblem(The edge ended by itself.)");
            stopped = w.next(20s);
        }
        EXPECT_TRUE(is_stopped(stopped)) << (stopped ? describe(*stopped) : "nothing");
        // As root the keeper's PID namespace ends it all the same.
        if (c.left_behind_survives && ::getuid() != 0) {
            EXPECT_TRUE(kt::process_running(*kid));
        } else {
            EXPECT_TRUE(eventually([&] { return !kt::process_running(*kid); }));
        }
        leave_none(*kid);
        EXPECT_TRUE(eventually([&] { return kt::own_children().empty(); }));
    }
}

// Reports until N2NStopped, for at most `limit`: whether it came, and how
// long after the call.
struct StoppedWithin {
    bool stopped = false;
    std::chrono::milliseconds after{0};
};
StoppedWithin stopped_within(Worker& w, std::chrono::milliseconds limit) {
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + limit;
    StoppedWithin result;
    while (!result.stopped && std::chrono::steady_clock::now() < end) {
        result.stopped = is_stopped(w.next(100ms));
        result.after = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    }
    return result;
}

// A writer the edge left behind, out of its process group and, as under an
// ordinary user (whose keeper has no PID namespace), out of the edge's end,
// holds the output and writes to it without a pause: the edge's end still
// ends the output, and N2NStopped comes within the bounds of the ending.
TEST_F(EdgeSupervisor, WriterLeftBehindCannotHoldBackN2NStopped) {
    // The bounds of the ending (asked, signalled, killed, drained), with room
    // for a loaded machine; the writer writes for 60 s.
    const auto bound = wt::edge_end_wait + 2s + wt::output_drain_time + 10s;
    for (const auto& c : kt::writer_left_behind_cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir.path() / "kid.pid");
        std::filesystem::remove(dir.path() / "written");
        dir.script(c.script);
        std::optional<kt::WithoutNamespaceRight> without;
        if (::getuid() == 0) {
            without.emplace();
            ASSERT_TRUE(without->ok());
        }
        Worker w;
        without.reset();
        w.start();
        // A flood may overwrite lines on their way, never N2NStarted.
        EXPECT_EQ(describe(*w.next()), "N2NStarted");
        const auto writer = pid_in(dir, "kid.pid");
        ASSERT_TRUE(writer);
        // The writer's lines come.
        std::optional<wt::ToMain> line;
        ASSERT_TRUE(eventually(
            [&] { return (line = w.next(100ms)) && describe(*line) == "OutputLine(left behind, still writing)"; }));
        if (c.stop) {
            w.stop();
        } else {
            std::ofstream(dir.path() / "written");
        }
        const auto ending = stopped_within(w, std::chrono::duration_cast<std::chrono::milliseconds>(bound));
        EXPECT_TRUE(ending.stopped) << "no N2NStopped " << ending.after.count() << " ms after the " << c.what
                                    << ", the writer " << (kt::process_running(*writer) ? "still writing" : "gone");
        if (ending.stopped) std::cout << c.what << ": N2NStopped " << ending.after.count() << " ms after it\n";
        leave_none(*writer);
        EXPECT_TRUE(eventually([&] { return kt::own_children().empty(); }));
    }
}

// The management port a launch was given (the value after "-t").
std::uint16_t management_port(const kt::EdgeRecord& record) {
    for (std::size_t i = 0; i + 1 < record.args.size(); ++i)
        if (record.args[i] == "-t") return static_cast<std::uint16_t>(std::stoul(record.args[i + 1]));
    return 0;
}

// n2n's lines, as the fake edge prints them, for a management port taken before the edge binds it.
std::vector<std::string> port_taken_lines(std::uint16_t port) {
    const std::string p = std::to_string(port), stamp = "17/Dec/2026 17:40:01 ";
    return {stamp + "[n2n.c:56] ERROR: Bind error on local port " + p + " [Address already in use]",
            stamp + "[edge_utils.c:3021] ERROR: failed to bind management UDP port " + p,
            stamp + "[edge_utils.c:485] ERROR: socket setup failed",
            stamp + "[edge.c:1135] ERROR: failed in edge_init"};
}

// Another program takes the management port Kestrune chose before the edge
// binds it: the edge is started once more with another port, unseen by the
// window (one N2NStarted, no problem, both edges' lines); a problem, naming
// the bind error, only when that port is taken too, and no third start.
TEST_F(EdgeSupervisor, TakenManagementPortStartsTheEdgeOnceMore) {
    for (const bool second_taken : {false, true}) {
        SCOPED_TRACE(second_taken ? "the second port taken too" : "the second port free");
        for (const char* mark : {"held1", "held2"}) std::filesystem::remove(dir.path() / mark);
        dir.script("wait-for held1\nmanage\nout up\\n\nhang\n");
        Worker w;
        w.start();
        ASSERT_TRUE(is_started(w.next()));
        const auto first = dir.take_record();
        ASSERT_TRUE(first);
        const auto taken = management_port(*first);
        kt::HeldUdpPort held(taken);
        ASSERT_TRUE(held.held()) << taken;
        if (second_taken) dir.script("wait-for held2\nmanage\nout up\\n\nhang\n");
        std::ofstream(dir.path() / "held1");  // NOLINT(bugprone-unused-raii): the file is the signal
        std::optional<kt::HeldUdpPort> held_too;
        std::uint16_t second_port = 0;
        const auto second = dir.take_record();
        ASSERT_TRUE(second);
        second_port = management_port(*second);
        EXPECT_NE(second_port, taken);
        if (second_taken) {
            held_too.emplace(second_port);
            ASSERT_TRUE(held_too->held()) << second_port;
            std::ofstream(dir.path() / "held2");
        }
        std::vector<wt::ToMain> reports;
        while (auto m = w.next()) {
            const bool last = is_stopped(m) || describe(*m) == "OutputLine(up)";
            reports.push_back(std::move(*m));
            if (last) break;
        }
        auto expected = port_taken_lines(taken);
        if (second_taken) {
            for (auto& line : port_taken_lines(second_port)) expected.push_back(line);
            EXPECT_EQ(problems(reports),
                      std::vector<std::string>{"The edge could not set itself up (ERROR: Bind error on local port " +
                                               std::to_string(second_port) +
                                               " [Address already in use]). Check that no other program holds its "
                                               "ports, then press Start."});
            ASSERT_FALSE(reports.empty());
            EXPECT_TRUE(is_stopped(reports.back()));
        } else {
            expected.push_back("up");
            EXPECT_TRUE(problems(reports).empty()) << summary(reports);
            w.stop();
            const auto rest = w.until_stopped();
            EXPECT_EQ(summary(rest), "OutputLine(stop command received) N2NStopped ");
        }
        EXPECT_EQ(texts(reports), expected) << summary(reports);
        EXPECT_EQ(std::count_if(reports.begin(), reports.end(), [](const wt::ToMain& r) { return is_started(r); }), 0);
        EXPECT_EQ(std::count_if(reports.begin(), reports.end(), [](const wt::ToMain& r) { return is_stopped(r); }),
                  second_taken ? 1 : 0);
        EXPECT_TRUE(dir.records().empty());  // no third start
    }
    const auto file = kt::LogCapture::file().substr(mark.file);
    EXPECT_EQ(count(file, "which another program took first: starting n2n again with another port\n"), 2u) << file;
    EXPECT_EQ(count(file, "[INFO] launched n2n: "), 4u) << file;  // two a round, no third start
}

// Whether this launch of the fake edge ended on a "stop" to its management port.
bool said_goodbye(const kt::FakeEdgeDir& dir, pid_t edge) {
    return dir.exists("fake-edge-" + std::to_string(edge) + ".goodbye");
}

// A field of /proc/PID/status ("PPid", "NSpid", ...), as written there.
std::string status_field(pid_t pid, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(name + ":")) return line.substr(name.size() + 2);
    }
    return "";
}

// The edge's parent (its keeper), as the machine sees it.
pid_t parent_of(pid_t pid) { return static_cast<pid_t>(std::atol(status_field(pid, "PPid").c_str())); }

struct GoodbyeEdge {
    const char* name;
    const char* script;
    bool answers;  // it answers "stop" on its management port
};

// Both mark SIGTERM and ignore it. The one that answers ends on the "stop"
// alone, a while after it as n2n's edge does, and gets no SIGTERM meanwhile
// (n2n's handler can hang the edge before its goodbye); nothing listens on
// the other one's port, and it is signalled.
const GoodbyeEdge goodbye_edges[] = {
    {"answers stop", "mark-term\nout hi\\n\ngoodbye-takes 200\nmanage\ntouch managed\nhang\n", true},
    {"answers nothing", "mark-term\nout hi\\n\ntouch managed\nhang\n", false},
};

// Whether this launch of the fake edge got a SIGTERM.
bool signalled(const kt::FakeEdgeDir& dir, pid_t edge) {
    return dir.exists("fake-edge-" + std::to_string(edge) + ".term");
}

// Stop and the end of the worker (by Shutdown, or with the window's sender
// gone) first ask the edge to end through its management port, and end it by
// force only when it does not. The worker's end ends the edge as Stop does,
// before "worker thread closed", and the log says so as after Stop; the window
// hears of no end then.
TEST_F(EdgeSupervisor, StopAndTheWorkersEndAskTheEdgeFirst) {
    enum class Ending { Stop, Shutdown, SenderGone };
    for (const auto& edge : goodbye_edges) {
        for (const auto& [ending, name] : {std::pair{Ending::Stop, "Stop"}, std::pair{Ending::Shutdown, "Shutdown"},
                                           std::pair{Ending::SenderGone, "the window's sender gone"}}) {
            SCOPED_TRACE(std::string(edge.name) + ", " + name);
            dir.script(edge.script);
            const kt::LogMark from;
            Worker w;
            w.start();
            EXPECT_TRUE(is_started(w.next()));
            ASSERT_TRUE(eventually([&] { return dir.exists("managed"); }));
            const auto record = dir.take_record();
            ASSERT_TRUE(record);
            if (ending == Ending::Stop) {
                w.stop();
                const auto reports = w.until_stopped();
                ASSERT_FALSE(reports.empty());
                EXPECT_TRUE(is_stopped(reports.back()));
                const auto lines = texts(reports);
                EXPECT_EQ(std::count(lines.begin(), lines.end(), "stop command received"), edge.answers ? 1 : 0)
                    << summary(reports);
            } else if (ending == Ending::Shutdown) {
                w.join();
            } else {
                w.commands.reset();
                w.thread.join();
            }
            EXPECT_FALSE(kt::process_exists(record->pid));
            EXPECT_EQ(said_goodbye(dir, record->pid), edge.answers);
            EXPECT_EQ(signalled(dir, record->pid), !edge.answers);
            EXPECT_TRUE(kt::own_children().empty());
            if (ending != Ending::Stop) {
                const auto out = from.new_out();
                EXPECT_EQ(count(out, "n2n was stopped after "), 1u) << out;
                EXPECT_LT(out.find("n2n was stopped after "), out.find("worker thread closed\n")) << out;
                EXPECT_EQ(out.find("no more lines from n2n"), std::string::npos) << out;
                std::vector<wt::ToMain> rest;
                while (auto m = w.next(100ms)) rest.push_back(std::move(*m));
                EXPECT_TRUE(std::none_of(rest.begin(), rest.end(), [](const auto& m) { return is_stopped(m); }))
                    << summary(rest);
                EXPECT_TRUE(w.closed);
            }
            std::filesystem::remove(dir.path() / "managed");
        }
    }
}

// When the keeper dies alone, the edge still ends (asked first where it can
// be) before the window hears of its end; a Start after that runs one edge.
// As root the keeper has a PID namespace of its own, whose end is the
// edge's; without that right Kestrune ends the edge itself.
TEST_F(EdgeSupervisor, KeeperDyingAloneEndsTheEdgeBeforeTheWindowSeesItsEnd) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root";
    for (const bool own_namespace : {true, false}) {
        for (const auto& edge : goodbye_edges) {
            SCOPED_TRACE(std::string(edge.name) + (own_namespace ? ", keeper in a namespace" : ", plain keeper"));
            dir.script(edge.script);
            std::optional<kt::WithoutNamespaceRight> without;
            if (!own_namespace) {
                without.emplace();
                ASSERT_TRUE(without->ok());
            }
            Worker w;
            without.reset();
            w.start();
            EXPECT_TRUE(is_started(w.next()));
            ASSERT_TRUE(eventually([&] { return dir.exists("managed"); }));
            const auto record = dir.take_record();
            ASSERT_TRUE(record);
            const pid_t keeper = parent_of(record->pid);
            ASSERT_GT(keeper, 1);
            EXPECT_EQ(status_field(keeper, "NSpid").ends_with("\t1"), own_namespace) << status_field(keeper, "NSpid");

            ::kill(keeper, SIGKILL);
            const auto reports = w.until_stopped();
            const bool edge_ran_on = kt::process_running(record->pid);
            ASSERT_FALSE(reports.empty());
            EXPECT_TRUE(is_stopped(reports.back())) << summary(reports);
            EXPECT_FALSE(edge_ran_on) << "N2NStopped while the edge still ran";
            EXPECT_EQ(said_goodbye(dir, record->pid), edge.answers && !own_namespace);
            EXPECT_EQ(signalled(dir, record->pid), !edge.answers && !own_namespace);

            std::filesystem::remove(dir.path() / "managed");
            w.start();
            EXPECT_TRUE(is_started(w.next()));
            const auto second = dir.take_record();
            ASSERT_TRUE(second);
            EXPECT_TRUE(kt::process_running(second->pid));
            EXPECT_FALSE(kt::process_running(record->pid));
            EXPECT_EQ(kt::own_children().size(), 1u);  // one keeper, of the second edge
            w.stop();
            EXPECT_TRUE(is_stopped(w.until_stopped().back()));
            leave_none(record->pid);
            std::filesystem::remove(dir.path() / "managed");
        }
    }
}

// Killed, Kestrune leaves the edge to its keeper, which asks it to end first.
// The keeper answers neither to the program's name nor to its process
// group; as root it runs in a PID namespace of its own, so that killing it
// with the program still ends the edge.
TEST_F(EdgeSupervisor, KilledProgramsKeeperAsksTheEdgeToEnd) {
    for (const bool keeper_too : {false, true}) {
        SCOPED_TRACE(keeper_too ? "program and keeper killed" : "program killed");
        if (keeper_too && ::getuid() != 0) {
            std::cout << "skipped \"program and keeper killed\": needs root\n";
            continue;
        }
        dir.script(goodbye_edges[0].script);
        const pid_t program = fork_program_running_an_edge();
        ASSERT_GE(program, 0);
        const auto record = dir.take_record();
        ASSERT_TRUE(record);
        ASSERT_TRUE(eventually([&] { return dir.exists("managed"); }));
        const pid_t keeper = parent_of(record->pid);
        ASSERT_GT(keeper, 1);
        EXPECT_EQ(status_field(keeper, "Name"), "edge-keeper");
        std::ifstream cmdline("/proc/" + std::to_string(keeper) + "/cmdline");
        std::string listed((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(listed.starts_with("edge-keeper")) << listed;
        EXPECT_EQ(listed.find("kestrune"), std::string::npos) << listed;
        EXPECT_NE(::getpgid(keeper), ::getpgid(program));

        ::kill(program, SIGKILL);
        if (keeper_too) ::kill(keeper, SIGKILL);
        ::waitpid(program, nullptr, 0);
        EXPECT_TRUE(eventually([&] { return !kt::process_running(record->pid); }, 3s));
        EXPECT_EQ(said_goodbye(dir, record->pid), !keeper_too);
        EXPECT_FALSE(signalled(dir, record->pid));
        leave_none(record->pid);
        std::filesystem::remove(dir.path() / "managed");
    }
}

// Run by an ordinary user the edge cannot drop to "nobody": it gets the user's
// own ids. As root nothing is added.
TEST(EdgeArguments, AnOrdinaryUserGivesTheEdgeItsOwnIds) {
    if (::getuid() != 0) {
        EXPECT_EQ(wt::platform_edge_arguments(),
                  (std::vector<std::string>{"-f", "-u", std::to_string(::getuid()), "-g", std::to_string(::getgid())}));
        return;
    }
    EXPECT_EQ(wt::platform_edge_arguments(), (std::vector<std::string>{"-f"}));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        if (::setgid(65533) != 0 || ::setuid(65532) != 0) ::_exit(1);
        std::string joined;
        for (const auto& a : wt::platform_edge_arguments()) joined += a + " ";
        [[maybe_unused]] auto n = ::write(fds[1], joined.data(), joined.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string got;
    char buffer[256];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(got, "-f -u 65532 -g 65533 ");
}

// A flood of output neither stalls the commands nor grows memory.
TEST_F(EdgeSupervisor, StopsAnEdgeThatFloodsItsOutput) {
    dir.script("repeat 2000000000 flood line\\n\n");
    Worker w;
    w.start();
    // The reader falls behind at once, and lines are lost; N2NStarted never is.
    const auto first = w.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(describe(*first), "N2NStarted");
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(describe(*w.next()), "OutputLine(flood line)");
    w.stop();
    const auto rest = w.until_stopped();
    ASSERT_FALSE(rest.empty());
    EXPECT_TRUE(is_stopped(rest.back()));
    EXPECT_TRUE(kt::own_children().empty());
}

TEST_F(EdgeSupervisor, ManyStartStopCyclesLeaveNothingBehind) {
    Worker w;
    w.start();
    ASSERT_TRUE(is_started(w.next()));
    w.stop();
    ASSERT_TRUE(is_stopped(w.next()));
    const auto descriptors = kt::open_descriptor_count();
    for (int i = 0; i < 500; ++i) {
        w.start();
        const auto started = w.next();
        ASSERT_TRUE(is_started(started)) << i << ": " << (started ? describe(*started) : "nothing");
        w.stop();
        const auto stopped = w.next();
        ASSERT_TRUE(is_stopped(stopped)) << i << ": " << (stopped ? describe(*stopped) : "nothing");
    }
    EXPECT_TRUE(kt::own_children().empty());
    EXPECT_EQ(kt::open_descriptor_count(), descriptors);
    EXPECT_EQ(w.lost, 0u);
    w.join();
    EXPECT_EQ(count(mark.new_out(), "starting n2n\n"), 501u);
}

}  // namespace
