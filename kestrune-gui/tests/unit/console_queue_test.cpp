// The console behind its writer thread: a console that is read gets every
// record byte for byte; one that is not read holds up no caller, loses only
// what does not fit, and is told how much it lost once it takes records again.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fixtures/test_pipe.hpp"
#include "log/console/console_queue.hpp"

namespace lg = kestrune_gui::log;
namespace kt = kestrune_test;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view stamp = "14:03:27 ";

std::unique_ptr<lg::ConsoleSink> sink_on(const kt::TestPipe& pipe) {
    const auto at = std::chrono::sys_days(std::chrono::year{2026} / 12 / 16) + std::chrono::hours(14) +
                    std::chrono::minutes(3) + std::chrono::seconds(27);
    // Error records go nowhere: every record here is Info.
    return std::make_unique<lg::ConsoleSink>(lg::LevelFilter::Debug,
                                             lg::ConsoleStreamAccess::wrap(pipe.write_end(), false, false),
                                             lg::ConsoleStreamAccess::wrap(-1, false, false),
                                             lg::ColourEnvironment{.no_color = true, .term = {}}, [at] { return at; });
}

void info(lg::ConsoleQueue& queue, const std::string& message) {
    queue.write(lg::Record{lg::Level::Info, "kestrune_gui", message, "", 0}, 1);
}

std::string line(const std::string& message) { return std::string(stamp) + "[INFO] " + message + "\n"; }

// Everything that arrives in the pipe, read on a thread of its own once started.
class Reader {
public:
    explicit Reader(kt::TestPipe& pipe) : pipe_(pipe) {}
    ~Reader() { finish(); }
    void start() {
        thread_ = std::thread([this] {
            for (std::string piece; !(piece = pipe_.read_some()).empty();) {
                std::lock_guard lock(mutex_);
                text_ += piece;
                arrived_.notify_all();
            }
        });
    }
    // Waits until the text read so far holds `what`.
    bool wait_for(const std::string& what, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, timeout, [&] { return text_.find(what) != std::string::npos; });
    }
    // Closes the pipe's write end and gives all that was read.
    std::string finish() {
        pipe_.close_write_end();
        if (thread_.joinable()) thread_.join();
        return text_;
    }

private:
    kt::TestPipe& pipe_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::string text_;
};

// Runs `calls` on a thread; true when they returned within 10 s (calls held
// up by the console never would: `unblock` then lets them finish).
bool returns_soon(const std::function<void()>& calls, const std::function<void()>& unblock) {
    auto done = std::async(std::launch::async, calls);
    if (done.wait_for(10s) == std::future_status::ready) return true;
    unblock();
    return false;
}

// A burst that fits the queue, however slowly the pipe is read.
TEST(ConsoleQueue, ReadConsoleGetsEveryRecordInOrder) {
    kt::TestPipe pipe;
    Reader reader(pipe);
    reader.start();
    constexpr int per_thread = 1000;
    {
        lg::ConsoleQueue queue(sink_on(pipe));
        std::vector<std::thread> threads;
        threads.reserve(2);
        for (int t = 0; t < 2; ++t) {
            threads.emplace_back([&queue, t] {
                for (int i = 0; i < per_thread; ++i) info(queue, "t" + std::to_string(t) + " " + std::to_string(i));
            });
        }
        for (auto& t : threads) t.join();
        EXPECT_TRUE(queue.flush(10s));
    }
    const std::string text = reader.finish();
    // Whole lines only, each thread's in its own order, none left out.
    const std::regex one_line("14:03:27 \\[INFO\\] t([01]) ([0-9]+)\n");
    int next[2] = {0, 0};
    std::size_t lines = 0;
    long at = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), one_line), end; it != end; ++it, ++lines) {
        ASSERT_EQ(it->position(), at) << text.substr(static_cast<std::size_t>(at), 200);
        at += it->length();
        const int t = std::stoi((*it)[1]);
        EXPECT_EQ(std::stoi((*it)[2]), next[t]++);
    }
    EXPECT_EQ(at, static_cast<long>(text.size()));
    EXPECT_EQ(lines, 2u * per_thread);
    EXPECT_EQ(next[0], per_thread);
    EXPECT_EQ(next[1], per_thread);
    EXPECT_EQ(text.find("left out"), std::string::npos);
}

TEST(ConsoleQueue, UnreadConsoleHoldsUpNoCallerAndLearnsWhatItMissed) {
    kt::TestPipe pipe;
    Reader reader(pipe);
    // Long records: several times what the queue holds, in few pipe writes.
    const std::string padding(2000, '.');
    const int pushed = static_cast<int>(3 * lg::ConsoleQueue::capacity / padding.size());
    const auto record = [&](int i) { return std::to_string(i) + " " + padding; };
    {
        lg::ConsoleQueue queue(sink_on(pipe));
        const bool returned = returns_soon(
            [&] {
                for (int i = 0; i < pushed; ++i) info(queue, record(i));
            },
            [&] { reader.start(); });
        ASSERT_TRUE(returned) << "a log call waited for the console";
        EXPECT_FALSE(queue.flush(100ms));  // the console takes nothing
        reader.start();
        EXPECT_TRUE(queue.flush(30s));
        info(queue, "after");
        info(queue, "and more");
        EXPECT_TRUE(queue.flush(10s));
    }
    const std::string text = reader.finish();
    // Whole lines in order; each gap is announced by a count right where it
    // is, and the records at the end, which found the queue full, by the
    // count ahead of "after".
    const std::string info_tag = std::string(stamp) + "[INFO] ", warn_tag = std::string(stamp) + "[WARN] ";
    const std::string left_out = " log records were left out here: the console did not take them in time";
    std::vector<std::string> tail;
    int next = 0, written = 0, missed = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        ASSERT_NE(end, std::string::npos) << "a line without its end";
        const std::string_view one(text.data() + at, end - at);
        at = end + 1;
        if (one.starts_with(warn_tag) && one.ends_with(left_out)) {
            const int count = std::stoi(std::string(one.substr(warn_tag.size())));
            ASSERT_EQ(one.substr(warn_tag.size()), std::to_string(count) + left_out);
            next += count;
            missed += count;
            tail = {"count"};
        } else if (one == info_tag + record(next)) {
            ++next, ++written;
            tail.clear();
        } else if (one == info_tag + "after" || one == info_tag + "and more") {
            tail.emplace_back(one.substr(info_tag.size()));
        } else {
            FAIL() << "unexpected line (an unannounced gap?) where record " << next
                   << " was due: " << one.substr(0, 100);
        }
    }
    RecordProperty("written", written);
    RecordProperty("left_out", missed);
    EXPECT_EQ(next, pushed);
    EXPECT_GT(written, 0);
    EXPECT_GT(missed, 0);
    EXPECT_EQ(tail, (std::vector<std::string>{"count", "after", "and more"}));
}

TEST(ConsoleQueue, EndWritesWhatIsQueuedButLeavesAStuckConsoleBehind) {
    {
        // A console that is read: everything queued before the end arrives.
        kt::TestPipe pipe;
        Reader reader(pipe);
        reader.start();
        std::string expected;
        {
            lg::ConsoleQueue queue(sink_on(pipe));
            for (int i = 0; i < 500; ++i) {
                info(queue, "queued " + std::to_string(i));
                expected += line("queued " + std::to_string(i));
            }
        }
        EXPECT_EQ(reader.finish(), expected);
    }
    {
        // One that is not: the end waits its bounded time and returns. The
        // records fill the pipe many times over and fit in the queue.
        kt::TestPipe pipe;
        Reader reader(pipe);
        auto queue = std::make_unique<lg::ConsoleQueue>(sink_on(pipe));
        const std::string padding(200, '.');
        std::string last;
        for (int i = 0; i < 800; ++i) info(*queue, last = padding + " stuck " + std::to_string(i));
        ASSERT_FALSE(queue->flush(100ms));
        const auto begin = std::chrono::steady_clock::now();
        bool reading = false;
        EXPECT_TRUE(returns_soon([&] { queue.reset(); },
                                 [&] {
                                     reader.start();
                                     reading = true;
                                 }));
        const auto took = std::chrono::steady_clock::now() - begin;
        RecordProperty("end_with_stuck_console_ms",
                       static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
        EXPECT_GE(took, lg::ConsoleQueue::exit_wait);
        // The writer left behind still owns what it uses: once read, it writes
        // the rest (and only then may the pipe close).
        if (!reading) reader.start();
        EXPECT_TRUE(reader.wait_for(line(last), 10s));
        const std::string text = reader.finish();
        EXPECT_EQ(text.find("left out"), std::string::npos);
        EXPECT_TRUE(text.ends_with(line(last)));
    }
}

}  // namespace
