#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "log/logger.hpp"
#include "fixtures/log_capture.hpp"
#include "messages/channels.hpp"
#include "worker_thread/run.hpp"

namespace wt = kestrune_gui::worker_thread;
namespace ch = kestrune_gui::channel;
using kestrune_test::LogCapture;

namespace {

std::size_t count(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (auto pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + needle.size())) ++n;
    return n;
}

// Runs the worker on its own thread, like start-up does, and joins it at the end.
struct Worker {
    wt::ToWorkerSender commands;
    wt::ToMainReceiver reports;
    std::thread thread;

    Worker() : Worker(ch::make_channel<wt::ToWorker>(wt::channel_capacity)) {}
    explicit Worker(std::pair<wt::ToWorkerSender, wt::ToWorkerReceiver> c, bool start = true)
        : Worker(std::move(c), ch::make_channel<wt::ToMain>(wt::channel_capacity), start) {}
    Worker(std::pair<wt::ToWorkerSender, wt::ToWorkerReceiver> c, std::pair<wt::ToMainSender, wt::ToMainReceiver> r,
           bool start)
        : commands(std::move(c.first)), reports(std::move(r.second)) {
        LogCapture::ensure_installed();
        pending_rx.emplace(std::move(c.second));
        pending_tx.emplace(std::move(r.first));
        if (start) this->start();
    }
    void start() { thread = std::thread(wt::run, std::move(*pending_rx), std::move(*pending_tx)); }
    ~Worker() {
        if (thread.joinable()) thread.join();
    }
    std::optional<wt::ToWorkerReceiver> pending_rx;
    std::optional<wt::ToMainSender> pending_tx;
};

// Each test finds its own records after this mark.
struct LogMark {
    std::size_t out = LogCapture::console_out().size();
    std::size_t err = LogCapture::console_err().size();
    std::size_t file = LogCapture::file().size();
    std::string new_out() const { return LogCapture::console_out().substr(out); }
    std::string new_err() const { return LogCapture::console_err().substr(err); }
    std::string new_file() const { return LogCapture::file().substr(file); }
};

TEST(CommandLoop, LogsEachCommandAndEndsOnShutdown) {
    LogCapture::ensure_installed();
    LogMark mark;
    Worker w;
    (void)w.commands.send(wt::ToWorker::StopN2N{});
    (void)w.commands.send(wt::ToWorker::StartN2N{{"sn:10090", "harborguild", "mudorqtel", false, ""}});
    (void)w.commands.send(wt::ToWorker::Shutdown{});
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
    auto r = w.reports.try_recv();
    while (std::holds_alternative<wt::ToMain>(r)) r = w.reports.try_recv();
    EXPECT_TRUE(std::holds_alternative<ch::Closed>(r));
}

TEST(CommandLoop, CommandsAfterShutdownAreNeverRead) {
    LogMark mark;
    Worker w;
    (void)w.commands.send(wt::ToWorker::Shutdown{});
    w.thread.join();
    // The receiver is gone with the worker: sending fails quietly.
    EXPECT_TRUE(std::holds_alternative<ch::SendError<wt::ToWorker>>(w.commands.send(wt::ToWorker::StopN2N{})));
    EXPECT_EQ(count(mark.new_out(), "recieved StopN2N"), 0u);
}

TEST(CommandLoop, ClosedChannelLogsErrorThenEndsInOrder) {
    LogMark mark;
    Worker w;
    (void)w.commands.send(wt::ToWorker::StopN2N{});
    { auto gone = std::move(w.commands); }
    w.thread.join();
    const auto out = mark.new_out();
    EXPECT_NE(out.find("recieved StopN2N signal"), std::string::npos);
    EXPECT_NE(out.find("[INFO] worker thread closed\n"), std::string::npos);
    EXPECT_NE(mark.new_err().find("[ERROR] worker thread lost connection to main thread\n"), std::string::npos);
    EXPECT_NE(mark.new_file().find("[ERROR] worker thread lost connection to main thread\n"), std::string::npos);
    EXPECT_TRUE(std::holds_alternative<ch::Closed>(w.reports.try_recv()));
}

// Commands overwritten before the worker reads them are skipped silently.
TEST(CommandLoop, LagIsIgnored) {
    LogMark mark;
    Worker w(ch::make_channel<wt::ToWorker>(wt::channel_capacity), false);
    for (int i = 0; i < 300; ++i) (void)w.commands.send(wt::ToWorker::StopN2N{});
    (void)w.commands.send(wt::ToWorker::Shutdown{});
    w.start();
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
    (void)w.commands.send(wt::ToWorker::Shutdown{});
    w.thread.join();
    const auto out = mark.new_out();
    const auto pos = out.find("kestrune_gui::worker_thread: worker thread recieved Shutdown signal");
    ASSERT_NE(pos, std::string::npos);
    EXPECT_EQ(out.find("(1) kestrune_gui::worker_thread"), std::string::npos) << out;
}

}  // namespace

namespace {

// Installation happens once per process; a second one is refused and the
// first logger stays in place.
TEST(Logger, SecondInstallIsRefused) {
    namespace lg = kestrune_gui::log;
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
    EXPECT_EQ(built, 1);
}

}  // namespace
