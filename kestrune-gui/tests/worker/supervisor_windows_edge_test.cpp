// The edge supervisor on Windows with a real child process: the fake edge as
// .\edge.exe in the working directory, the worker on its own thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "fixtures/edge/fake_edge_setup.hpp"
#include "fixtures/edge/fake_edge_worker.hpp"
#include "fixtures/edge/fake_edge_writer.hpp"
#include "fixtures/wait.hpp"
#include "log/console/console_sink.hpp"
#include "log/file_sink.hpp"
#include "log/logger.hpp"
#include "worker_thread/edge/output_pump.hpp"
#include "worker_thread/edge/process/edge_process.hpp"

// After Asio (in the worker's headers), which wants winsock2.h first.
#include <windows.h>

namespace wt = kestrune_gui::worker_thread;
namespace kt = kestrune_test;
using kt::demo_settings, kt::describe, kt::is_started, kt::is_stopped, kt::problems, kt::summary, kt::texts, kt::Worker;
using Settings = kestrune_gui::settings::ConnectionSettings;
using namespace std::chrono_literals;

namespace {

bool process_running(DWORD pid) {
    const HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!h) return false;
    const bool running = ::WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    ::CloseHandle(h);
    return running;
}

bool gone_soon(DWORD pid) {
    for (int i = 0; i < 500 && process_running(pid); ++i) ::Sleep(10);
    return !process_running(pid);
}

// The program's Info records so far, from a log file of the test program's
// own (the logger is installed at the first call).
std::string logged() {
    namespace lg = kestrune_gui::log;
    static const auto path = [] {
        auto p = std::filesystem::temp_directory_path() /
                 ("kestrune-supervisor-" + std::to_string(::GetCurrentProcessId()) + ".log");
        auto file = lg::LogFile::create(p.string());
        if (auto* created = std::get_if<lg::LogFile>(&file)) {
            (void)lg::install(std::make_unique<lg::ConsoleSink>(
                                  lg::LevelFilter::Off, lg::ConsoleStream::open(lg::StandardStream::Output),
                                  lg::ConsoleStream::open(lg::StandardStream::Error), lg::ColourEnvironment{true, {}}),
                              std::make_unique<lg::FileSink>(lg::LevelFilter::Info, std::move(*created)));
        }
        return p;
    }();
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class WindowsEdgeSupervisor : public ::testing::Test {
protected:
    kt::FakeEdgeDir dir{KESTRUNE_FAKE_EDGE};
};

TEST_F(WindowsEdgeSupervisor, QuotesEachArgumentAndPassesTheKeyOnlyInTheEnvironment) {
    ::SetEnvironmentVariableW(L"N2N_KEY", L"inheritedkey");
    const std::vector<std::pair<Settings, std::vector<std::string>>> cases = {
        {demo_settings(), {"-c", "harborguild", "-l", "sn.example:10090", "-v", "-d", "", "-t", "PORT"}},
        {{" sn example:1 ", "harbor guild", "key with blanks", true, "my tap\\"},
         {"-c", "harbor guild", "-l", " sn example:1 ", "-v", "-d", "my tap\\", "-S", "-t", "PORT"}},
        {{"", "a\"b\\\"c", "", false, "\t"}, {"-c", "a\"b\\\"c", "-l", "", "-v", "-d", "\t", "-t", "PORT"}},
    };
    {
        Worker w;
        for (const auto& [settings, arguments] : cases) {
            w.start(settings);
            ASSERT_TRUE(is_started(w.next()));
            const auto record = dir.take_record();
            ASSERT_TRUE(record);
            EXPECT_EQ(kt::with_port_named(record->args), arguments);
            if (settings.key.empty()) {
                EXPECT_FALSE(record->key);
            } else {
                EXPECT_EQ(record->key, settings.key);
            }
            w.stop();
            EXPECT_TRUE(is_stopped(w.until_stopped().back()));
            EXPECT_TRUE(gone_soon(static_cast<DWORD>(record->pid)));
        }
    }
    ::SetEnvironmentVariableW(L"N2N_KEY", nullptr);
}

TEST_F(WindowsEdgeSupervisor, StopForwardsEverythingPrintedThenEnds) {
    dir.script("lines 100 line\ntouch printed\nhang\n");
    Worker w;
    w.start();
    for (int i = 0; i < 1000 && !dir.exists("printed"); ++i) ::Sleep(10);
    ASSERT_TRUE(dir.exists("printed"));
    w.stop();
    const auto reports = w.until_stopped();
    std::vector<std::string> expected;
    for (int i = 1; i <= 100; ++i) expected.push_back("line" + std::to_string(i));
    ASSERT_GE(reports.size(), 2u);
    EXPECT_TRUE(is_started(reports.front()));
    EXPECT_TRUE(is_stopped(reports.back()));
    EXPECT_EQ(texts(reports), expected);
    const auto record = dir.take_record();
    ASSERT_TRUE(record);
    EXPECT_FALSE(process_running(static_cast<DWORD>(record->pid)));
}

TEST_F(WindowsEdgeSupervisor, SplitsCrLfOutputAndStartsAgainAfterAnExit) {
    dir.script("out a\\r\\nb\\n\\nc\nexit 3\n");
    Worker w;
    for (int round = 0; round < 2; ++round) {
        w.start();
        EXPECT_EQ(summary(w.until_stopped()),
                  "N2NStarted OutputLine(a) OutputLine(b) OutputLine() OutputLine(c) "
                  "N2NProblem(The edge ended by itself.) N2NStopped ");
    }
}

TEST_F(WindowsEdgeSupervisor, FailedLaunchTellsTheWindowWhy) {
    std::filesystem::remove(dir.path() / "edge.exe");
    Worker w;
    w.start();
    const auto reports = w.until_stopped();
    ASSERT_EQ(reports.size(), 2u) << summary(reports);
    const auto problem = problems(reports);
    ASSERT_EQ(problem.size(), 1u);
    // It names the program looked for, the folder looked in, and the system's reason.
    const std::string folder = std::filesystem::current_path().string();
    const std::string looked = "No edge program: Kestrune looked for edge.exe in " + folder + " (";
    EXPECT_TRUE(problem[0].starts_with(looked)) << problem[0];
    EXPECT_TRUE(problem[0].ends_with("). Put n2n's edge.exe there, then press Start.")) << problem[0];
    // The system's reason stands in the brackets ("File not found" under Wine).
    EXPECT_GT(problem[0].size(), looked.size() + std::string("). Put n2n's edge.exe there, then press Start.").size())
        << problem[0];
    EXPECT_TRUE(is_stopped(reports.back()));
    dir.install_edge();
    w.start();
    EXPECT_TRUE(is_started(w.next()));
    EXPECT_TRUE(dir.take_record());
}

// A file named edge.exe that is no program: the system's text names it in
// whole words, with no insert left over ("Bad EXE format for %1.").
TEST_F(WindowsEdgeSupervisor, FailedLaunchOfANonProgramNamesIt) {
    std::filesystem::remove(dir.path() / "edge.exe");
    std::ofstream(dir.path() / "edge.exe") << "not a program\n";
    Worker w;
    w.start();
    const auto problem = problems(w.until_stopped());
    ASSERT_EQ(problem.size(), 1u);
    const std::string program = (std::filesystem::current_path() / "edge.exe").string();
    EXPECT_TRUE(problem[0].starts_with(program + " is not a program for this system (")) << problem[0];
    EXPECT_TRUE(problem[0].ends_with("). Put n2n's edge.exe built for 64-bit Windows there, then press Start."))
        << problem[0];
    EXPECT_EQ(problem[0].find('%'), std::string::npos) << problem[0];
    RecordProperty("launch_failure", problem[0]);
}

TEST_F(WindowsEdgeSupervisor, EndOfTheWorkerTakesTheEdgeAlong) {
    dir.script("out hello\\n\nhang\n");
    Worker w;
    w.start();
    EXPECT_EQ(describe(*w.next()), "N2NStarted");
    EXPECT_EQ(describe(*w.next()), "OutputLine(hello)");
    const auto record = dir.take_record();
    ASSERT_TRUE(record);
    EXPECT_TRUE(process_running(static_cast<DWORD>(record->pid)));
    w.join();
    EXPECT_TRUE(gone_soon(static_cast<DWORD>(record->pid)));
    EXPECT_FALSE(w.next(100ms));
    EXPECT_TRUE(w.closed);
}

// Stop and the end of the worker (by Shutdown, or with the window's sender
// gone) ask the edge to end with "stop" on its management port; an edge that
// does not answer it is ended by force. The worker's end ends the edge as
// Stop does, its end in the log as after Stop, before "worker thread closed";
// the window hears of no end then.
TEST_F(WindowsEdgeSupervisor, StopAndTheWorkersEndAskTheEdgeFirst) {
    enum class Ending { Stop, Shutdown, SenderGone };
    for (const bool answers : {true, false}) {
        for (const auto& [ending, name] : {std::pair{Ending::Stop, "Stop"}, std::pair{Ending::Shutdown, "Shutdown"},
                                           std::pair{Ending::SenderGone, "the window's sender gone"}}) {
            SCOPED_TRACE(std::string(answers ? "answers stop" : "answers nothing") + ", " + name);
            dir.script("out hi\\n\nmanage\ntouch managed\nhang\n");
            std::ofstream(dir.path() / "fake-edge.management") << (answers ? "" : "silent\n");
            const auto logged_before = logged().size();
            Worker w;
            w.start();
            EXPECT_TRUE(is_started(w.next()));
            for (int i = 0; i < 1000 && !dir.exists("managed"); ++i) ::Sleep(10);
            ASSERT_TRUE(dir.exists("managed"));
            const auto record = dir.take_record();
            ASSERT_TRUE(record);
            if (ending == Ending::Stop) {
                w.stop();
                const auto reports = w.until_stopped();
                ASSERT_FALSE(reports.empty());
                EXPECT_TRUE(is_stopped(reports.back()));
                const auto lines = texts(reports);
                EXPECT_EQ(std::count(lines.begin(), lines.end(), "stop command received"), answers ? 1 : 0)
                    << summary(reports);
                EXPECT_TRUE(gone_soon(static_cast<DWORD>(record->pid)));
            } else {
                if (ending == Ending::Shutdown) {
                    w.join();
                } else {
                    w.commands.reset();
                    w.thread.join();
                }
                EXPECT_FALSE(process_running(static_cast<DWORD>(record->pid)));
                const auto out = logged().substr(logged_before);
                EXPECT_EQ(kt::count(out, "n2n was stopped after "), 1u) << out;
                EXPECT_LT(out.find("n2n was stopped after "), out.find("worker thread closed")) << out;
                std::vector<wt::ToMain> rest;
                while (auto m = w.next(100ms)) rest.push_back(std::move(*m));
                EXPECT_TRUE(std::none_of(rest.begin(), rest.end(), [](const auto& m) { return is_stopped(m); }))
                    << summary(rest);
            }
            EXPECT_EQ(dir.exists("fake-edge-" + std::to_string(record->pid) + ".goodbye"), answers);
            std::filesystem::remove(dir.path() / "managed");
        }
    }
}

// The pid the fake edge wrote into this file, once it is there.
std::optional<DWORD> pid_in(const kt::FakeEdgeDir& dir, const std::string& name) {
    for (int i = 0; i < 1000; ++i) {
        std::ifstream in(dir.path() / name);
        DWORD pid = 0;
        if (in >> pid) return pid;
        ::Sleep(10);
    }
    return std::nullopt;
}

bool in_a_job(DWORD pid) {
    const HANDLE h = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    BOOL in = FALSE;
    if (h) {
        ::IsProcessInJob(h, nullptr, &in);
        ::CloseHandle(h);
    }
    return in;
}

void end_process(DWORD pid) {
    if (const HANDLE h = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)) {
        ::TerminateProcess(h, 1);
        ::WaitForSingleObject(h, 5000);
        ::CloseHandle(h);
    }
}

// A writer the edge left behind outside its Job object (started with Kestrune
// as its parent, which Windows allows any process to do) holds the output and
// writes to it without a pause: the edge's end still ends the output, and
// N2NStopped comes within the bounds of the ending.
TEST_F(WindowsEdgeSupervisor, WriterLeftBehindCannotHoldBackN2NStopped) {
    // The bounds of the ending (asked, ended, drained), with room for a loaded machine.
    const auto bound = wt::edge_end_wait + 2s + wt::output_drain_time + 10s;
    for (const auto& c : kt::writer_left_behind_cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir.path() / "kid.pid");
        std::filesystem::remove(dir.path() / "written");
        dir.script(c.script);
        Worker w;
        w.start();
        // A flood may overwrite lines on their way, never N2NStarted.
        EXPECT_EQ(describe(*w.next()), "N2NStarted");
        const auto writer = pid_in(dir, "kid.pid");
        ASSERT_TRUE(writer);
        EXPECT_FALSE(in_a_job(*writer)) << "the writer is in the edge's Job";
        bool writing = false;
        for (int i = 0; i < 100 && !writing; ++i) {
            const auto line = w.next(100ms);
            writing = line && describe(*line) == "OutputLine(left behind, still writing)";
        }
        ASSERT_TRUE(writing);
        if (c.stop) {
            w.stop();
        } else {
            std::ofstream(dir.path() / "written");
        }
        const auto start = std::chrono::steady_clock::now();
        bool stopped = false;
        while (!stopped && std::chrono::steady_clock::now() - start < bound) stopped = is_stopped(w.next(100ms));
        const auto after =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_TRUE(stopped) << "no N2NStopped " << after.count() << " ms after the " << c.what << ", the writer "
                             << (process_running(*writer) ? "still writing" : "gone");
        if (stopped) std::cout << c.what << ": N2NStopped " << after.count() << " ms after it\n";
        end_process(*writer);
    }
}

// Each edge is stopped once it runs its main(): Wine's console host for an
// edge killed while still starting can keep the edge's output pipe open.
TEST_F(WindowsEdgeSupervisor, StartStopCycles) {
    Worker w;
    for (int i = 0; i < 30; ++i) {
        w.start();
        const auto started = w.next();
        ASSERT_TRUE(is_started(started)) << i << ": " << (started ? describe(*started) : "nothing");
        ASSERT_TRUE(dir.take_record()) << i;
        w.stop();
        const auto stopped = w.next();
        ASSERT_TRUE(is_stopped(stopped)) << i << ": " << (stopped ? describe(*stopped) : "nothing");
    }
}

}  // namespace
