/*
 * Runs the worker's command loop on a thread of its own through the Worker fixture and judges it
 * by the log text it leaves and by the state of its two channels. The loop's cases set a LogMark,
 * send commands, join the thread and then read what was logged since the mark; joining first means
 * the worker's records are complete when they are searched. The cases at the end turn to the
 * logger itself, which is one per process and shared by the tests that run in it.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "fixtures/edge/fake_edge_worker.hpp"
#include "fixtures/log_capture.hpp"
#include "fixtures/log_mark.hpp"
#include "fixtures/wait.hpp"
#include "log/logger.hpp"
#include "messages/channels.hpp"

namespace wt = kestrune_gui::worker_thread;
namespace ch = kestrune_gui::channel;
using kestrune_test::count, kestrune_test::LogCapture, kestrune_test::LogMark, kestrune_test::Worker;

namespace {

TEST(CommandLoop, LogsEachCommandAndEndsOnShutdown) {
    LogCapture::ensure_installed();
    LogMark mark;
    Worker w;
    w.send(wt::ToWorker::StopN2N{});
    // The settings stand in the order the log prints them: supernode, channel, key,
    // direct_to_supernode, device. The third is the secret looked for below.
    w.send(wt::ToWorker::StartN2N{{"sn:10090", "harborguild", "mudorqtel", false, ""}});
    w.send(wt::ToWorker::Shutdown{});
    w.thread.join();
    const auto out = mark.new_out();
    const std::string worker = "[DEBUG] (";
    EXPECT_NE(out.find("[INFO] worker thread started\n"), std::string::npos) << out;
    EXPECT_NE(out.find("kestrune_gui::worker_thread: worker thread recieved StopN2N signal\n"), std::string::npos);
    EXPECT_NE(out.find("worker thread recieved StartN2N { settings: ConnectionSettings { supernode: \"sn:10090\", "
                       "channel: \"harborguild\", key: <redacted>, direct_to_supernode: false, device: \"\" } } "
                       "signal\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("worker thread recieved Shutdown signal\n"), std::string::npos);
    EXPECT_LT(out.find("Shutdown signal"), out.find("[INFO] worker thread closed\n"));
    // The bare key is searched for, not just its field, so a leak in another record fails too; the
    // error output and the file get the same check.
    EXPECT_EQ(out.find("mudorqtel"), std::string::npos);
    EXPECT_EQ(mark.new_err().find("lost connection"), std::string::npos);
    EXPECT_EQ(mark.new_err().find("mudorqtel"), std::string::npos);
    // The file takes Info and up only.
    const auto file = mark.new_file();
    EXPECT_NE(file.find("[INFO] worker thread started\n"), std::string::npos);
    EXPECT_NE(file.find("[INFO] worker thread closed\n"), std::string::npos);
    EXPECT_EQ(file.find("DEBUG"), std::string::npos);
    EXPECT_EQ(file.find("mudorqtel"), std::string::npos);
    // The worker has released its sender: after what it reported, the window
    // sees the channel closed.
    auto r = w.reports->try_recv();
    while (std::holds_alternative<wt::ToMain>(r)) r = w.reports->try_recv();
    // With the thread joined no report can still arrive, so the drain needs no waiting. It stops
    // at the first result that is not a message, and that must be Closed.
    EXPECT_TRUE(std::holds_alternative<ch::Closed>(r));
}

TEST(CommandLoop, CommandsAfterShutdownAreNeverRead) {
    LogMark mark;
    Worker w;
    w.send(wt::ToWorker::Shutdown{});
    // Until the thread has ended its receiver may still exist, and the send below could succeed.
    w.thread.join();
    // The receiver is gone with the worker: sending fails quietly.
    EXPECT_TRUE(std::holds_alternative<ch::SendError<wt::ToWorker>>(w.commands->send(wt::ToWorker::StopN2N{})));
    EXPECT_EQ(count(mark.new_out(), "recieved StopN2N"), 0u);
}

TEST(CommandLoop, ClosedChannelLogsErrorThenEndsInOrder) {
    LogMark mark;
    Worker w;
    w.send(wt::ToWorker::StopN2N{});
    // Dropping the sender is what ends the loop here: no Shutdown is sent, so without this the
    // join would hang. The StopN2N already queued is still read first.
    w.commands.reset();
    w.thread.join();
    const auto out = mark.new_out();
    EXPECT_NE(out.find("recieved StopN2N signal"), std::string::npos);
    EXPECT_NE(out.find("[INFO] worker thread closed\n"), std::string::npos);
    EXPECT_NE(mark.new_err().find("[ERROR] worker thread lost connection to main thread\n"), std::string::npos);
    EXPECT_NE(mark.new_file().find("[ERROR] worker thread lost connection to main thread\n"), std::string::npos);
    EXPECT_TRUE(std::holds_alternative<ch::Closed>(w.reports->try_recv()));
}

// Commands overwritten before the worker reads them are skipped silently.
TEST(CommandLoop, LagIsIgnored) {
    LogMark mark;
    Worker w(Worker::NotYetRunning{});
    // The thread is not running yet, which makes the count exact: 301 commands are sent and the
    // newest 256 survive, so the 45 oldest StopN2N are lost and 255 remain beside the Shutdown.
    for (int i = 0; i < 300; ++i) w.send(wt::ToWorker::StopN2N{});
    w.send(wt::ToWorker::Shutdown{});
    w.start_thread();
    w.thread.join();
    const auto out = mark.new_out();
    EXPECT_EQ(count(out, "recieved StopN2N signal"), 255u);
    EXPECT_EQ(count(out, "recieved Shutdown signal"), 1u);
    EXPECT_EQ(mark.new_err(), "");
}

// The main thread is 1 (it installed the logger); threads are numbered in the
// order they first log.
TEST(CommandLoop, WorkerRecordsCarryItsThreadNumber) {
    LogCapture::ensure_installed();
    LogMark mark;
    KESTRUNE_LOG_DEBUG("kestrune_test", "from main");
    EXPECT_NE(mark.new_out().find("[DEBUG] (1) kestrune_test: from main\n"), std::string::npos) << mark.new_out();
    Worker w;
    w.send(wt::ToWorker::Shutdown{});
    w.thread.join();
    const auto out = mark.new_out();
    const auto pos = out.find("kestrune_gui::worker_thread: worker thread recieved Shutdown signal");
    ASSERT_NE(pos, std::string::npos);
    // Only "not 1" is checked, since the worker's own number depends on how many threads logged
    // earlier in this process.
    EXPECT_EQ(out.find("(1) kestrune_gui::worker_thread"), std::string::npos) << out;
}

}  // namespace

namespace {

// Installation happens once per process; a second one is refused and the
// first logger stays in place.
TEST(Logger, SecondInstallIsRefused) {
    namespace lg = kestrune_gui::log;
    // Without a first logger in place, the install below would succeed and the refusal could not
    // be seen.
    LogCapture::ensure_installed();
    auto console = std::make_unique<lg::ConsoleSink>(
        lg::LevelFilter::Debug, lg::ConsoleStream::open(lg::StandardStream::Output),
        lg::ConsoleStream::open(lg::StandardStream::Error), lg::ColourEnvironment{true, {}});
    auto file = lg::LogFile::create("/dev/null");
    ASSERT_TRUE(std::holds_alternative<lg::LogFile>(file));
    auto sink = std::make_unique<lg::FileSink>(lg::LevelFilter::Info, std::move(std::get<lg::LogFile>(file)));
    const auto error = lg::install(std::move(console), std::move(sink));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, "a logger is already installed");
    // Set after the refused install, so the line found below shows that the captured logger still
    // receives records.
    LogMark mark;
    KESTRUNE_LOG_INFO("kestrune_test", "still the first logger");
    EXPECT_NE(mark.new_out().find("[INFO] still the first logger\n"), std::string::npos);
}

// Records above the installed maximum (Debug) are never built.
TEST(Logger, TraceIsNeverFormatted) {
    LogCapture::ensure_installed();
    int built = 0;
    const auto costly = [&] {
        ++built;
        return std::string("x");
    };
    KESTRUNE_LOG_TRACE("kestrune_test", costly());
    KESTRUNE_LOG_DEBUG("kestrune_test", costly());
    // Trace leaves its argument unevaluated and Debug evaluates it once: 0 + 1 = 1. An argument
    // with side effects would therefore act differently by level.
    EXPECT_EQ(built, 1);
}

}  // namespace
