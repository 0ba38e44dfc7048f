#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "channel/broadcast_channel.hpp"

namespace ch = kestrune_gui::channel;

namespace {

template <typename T>
T expect_message(ch::TryRecvResult<T> r) {
    EXPECT_TRUE(std::holds_alternative<T>(r)) << "index " << r.index();
    return std::holds_alternative<T>(r) ? std::get<T>(r) : T{};
}

TEST(Channel, DeliversInOrderThenReportsEmpty) {
    auto [tx, rx] = ch::make_channel<int>(256);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(std::holds_alternative<std::size_t>(tx.send(i)));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(expect_message(rx.try_recv()), i);
    EXPECT_TRUE(std::holds_alternative<ch::Empty>(rx.try_recv()));
}

TEST(Channel, OverflowReportsLagThenOldestHeld) {
    struct Case {
        int sends;
        std::uint64_t lost;
        int first_after_lag;
    };
    for (const Case c : {Case{257, 1, 1}, Case{300, 44, 44}, Case{512, 256, 256}, Case{1000, 744, 744}}) {
        auto [tx, rx] = ch::make_channel<int>(256);
        for (int i = 0; i < c.sends; ++i) (void)tx.send(i);
        auto lag = rx.try_recv();
        ASSERT_TRUE(std::holds_alternative<ch::Lagged>(lag)) << c.sends;
        EXPECT_EQ(std::get<ch::Lagged>(lag).lost, c.lost);
        EXPECT_EQ(expect_message(rx.try_recv()), c.first_after_lag);
        for (int i = c.first_after_lag + 1; i < c.sends; ++i) EXPECT_EQ(expect_message(rx.try_recv()), i);
        EXPECT_TRUE(std::holds_alternative<ch::Empty>(rx.try_recv()));
    }
}

// Under a flood the receiver still gets a message after each lag report,
// though more were lost in between: a receiver that takes one a frame moves on.
TEST(Channel, AfterALagReportTheNextReceiveGivesAMessage) {
    auto [tx, rx] = ch::make_channel<int>(4);
    for (int i = 0; i < 10; ++i) (void)tx.send(i);
    EXPECT_EQ(rx.try_recv(), (ch::TryRecvResult<int>{ch::Lagged{6}}));
    for (int i = 10; i < 20; ++i) (void)tx.send(i);
    EXPECT_EQ(expect_message(rx.try_recv()), 16);
    EXPECT_EQ(rx.try_recv(), (ch::TryRecvResult<int>{ch::Lagged{10}}));
    (void)tx.send(20);
    (void)tx.send(21);
    EXPECT_EQ(expect_message(rx.try_recv()), 18);
    EXPECT_EQ(rx.try_recv(), (ch::TryRecvResult<int>{ch::Lagged{1}}));
    for (int i = 19; i <= 21; ++i) EXPECT_EQ(expect_message(rx.try_recv()), i);
    EXPECT_TRUE(std::holds_alternative<ch::Empty>(rx.try_recv()));
}

// A message that must arrive ("K") is never overwritten: a full channel drops
// the oldest of the others ("L") instead, or the new one itself when it holds
// no other; so it may hold more than its capacity. Of the views ("V") only the
// newest counts: it must arrive, and replaces those still held.
struct Report {
    std::string name;
    bool may_be_overwritten() const { return name[0] == 'L'; }
    bool only_latest_counts() const { return name[0] == 'V'; }
    bool wakes_receiver() const { return name[0] != 'V'; }
    bool operator==(const Report&) const = default;
};

std::vector<Report> reports(const std::string& names) {
    std::vector<Report> out;
    std::istringstream in(names);
    for (std::string name; in >> name;) out.push_back(Report{name});
    return out;
}

// Everything received until the channel is empty: names, and "lagN" for a lag report.
std::string received(ch::Receiver<Report>& rx) {
    std::string out;
    for (;;) {
        auto r = rx.try_recv();
        if (auto* m = std::get_if<Report>(&r))
            out += m->name + " ";
        else if (auto* lag = std::get_if<ch::Lagged>(&r))
            out += "lag" + std::to_string(lag->lost) + " ";
        else
            return out;
    }
}

struct KeepCase {
    std::string sent;
    std::string received;
};
const std::vector<KeepCase> keep_cases = {
    {"K1 L2 L3 L4 L5 L6", "lag2 K1 L4 L5 L6 "},
    {"L1 K2 L3 L4 L5 L6", "lag2 K2 L4 L5 L6 "},
    {"L1 L2 L3 L4 K5 K6", "lag2 L3 L4 K5 K6 "},
    {"L1 K2 L3 K4 L5 L6 L7 L8", "lag4 K2 K4 L7 L8 "},
    {"K1 K2 K3 K4 K5 L6", "lag1 K1 K2 K3 K4 K5 "},
    {"K1 K2 K3 K4 K5 K6", "K1 K2 K3 K4 K5 K6 "},
    {"L1 L2 L3 L4", "L1 L2 L3 L4 "},
    {"V1 L2 V3 L4", "L2 V3 L4 "},
    {"V1 L2 L3 L4 L5 L6", "lag2 V1 L4 L5 L6 "},
    {"V1 L2 L3 L4 L5 V6", "lag1 L3 L4 L5 V6 "},
    {"V1 V2 V3 V4 V5 V6", "V6 "},
    {"K1 V2 K3 V4 K5 V6", "K1 K3 K5 V6 "},
};

TEST(Channel, OverflowNeverOverwritesAMessageThatMustArrive) {
    for (const auto& c : keep_cases) {
        auto [tx, rx] = ch::make_channel<Report>(4);
        for (auto& r : reports(c.sent)) (void)tx.send(r);
        EXPECT_EQ(received(rx), c.received) << c.sent;
    }
    // However long the flood, the one that must arrive is still there.
    auto [tx, rx] = ch::make_channel<Report>(256);
    (void)tx.send(Report{"L0"});
    (void)tx.send(Report{"K"});
    for (int i = 1; i <= 100000; ++i) (void)tx.send(Report{"L" + std::to_string(i)});
    EXPECT_EQ(rx.try_recv(), (ch::TryRecvResult<Report>{ch::Lagged{100001 - 255}}));
    EXPECT_EQ(expect_message(rx.try_recv()).name, "K");
    EXPECT_EQ(expect_message(rx.try_recv()).name, "L99746");
}

// A batch keeps them the same way: each case split into single sends and a
// batch at every point gives what the single sends give.
TEST(Channel, SendAllNeverOverwritesAMessageThatMustArrive) {
    for (const auto& c : keep_cases) {
        const auto all = reports(c.sent);
        for (std::size_t split = 0; split <= all.size(); ++split) {
            auto [tx, rx] = ch::make_channel<Report>(4);
            for (std::size_t i = 0; i < split; ++i) (void)tx.send(all[i]);
            std::vector<Report> batch(all.begin() + static_cast<std::ptrdiff_t>(split), all.end());
            EXPECT_TRUE(tx.send_all(batch));
            EXPECT_EQ(received(rx), c.received) << c.sent << ", batch from " << split;
        }
    }
}

TEST(Channel, ExactlyCapacityLosesNothing) {
    auto [tx, rx] = ch::make_channel<int>(256);
    for (int i = 0; i < 256; ++i) (void)tx.send(i);
    EXPECT_EQ(expect_message(rx.try_recv()), 0);
}

TEST(Channel, ClosesOnlyAfterHeldMessagesAndLastSender) {
    auto [tx, rx] = ch::make_channel<std::string>(256);
    {
        auto copy = tx;
        (void)copy.send("a");
        (void)tx.send("b");
        (void)tx.send("c");
        { auto gone = std::move(tx); }
        EXPECT_EQ(expect_message(rx.try_recv()), "a");
    }
    // The last sender (the copy) is gone now.
    EXPECT_EQ(expect_message(rx.try_recv()), "b");
    EXPECT_EQ(expect_message(rx.try_recv()), "c");
    EXPECT_TRUE(std::holds_alternative<ch::Closed>(rx.try_recv()));
    EXPECT_TRUE(std::holds_alternative<ch::Closed>(rx.try_recv()));
}

TEST(Channel, LagIsReportedBeforeClosed) {
    auto [tx, rx] = ch::make_channel<int>(2);
    for (int i = 0; i < 3; ++i) (void)tx.send(i);
    { auto gone = std::move(tx); }
    EXPECT_TRUE(std::holds_alternative<ch::Lagged>(rx.try_recv()));
    EXPECT_EQ(expect_message(rx.try_recv()), 1);
    EXPECT_EQ(expect_message(rx.try_recv()), 2);
    EXPECT_TRUE(std::holds_alternative<ch::Closed>(rx.try_recv()));
}

TEST(Channel, SendWithoutReceiverHandsMessageBack) {
    auto [tx, rx] = ch::make_channel<std::string>(256);
    { auto gone = std::move(rx); }
    auto result = tx.send("lost");
    ASSERT_TRUE(std::holds_alternative<ch::SendError<std::string>>(result));
    EXPECT_EQ(std::get<ch::SendError<std::string>>(result).message, "lost");
}

// Sending a batch is the same as sending its messages one by one: the same
// messages, lag reports and order, with messages held before it or not.
TEST(Channel, SendAllIsEachSendUnderOneLock) {
    struct Case {
        int held_before;
        int batch;
    };
    for (const Case c : {Case{0, 0}, Case{0, 10}, Case{250, 10}, Case{0, 256}, Case{0, 257}, Case{3, 300}, Case{256, 1},
                         Case{100, 1000}}) {
        auto [each_tx, each_rx] = ch::make_channel<std::string>(256);
        auto [all_tx, all_rx] = ch::make_channel<std::string>(256);
        std::vector<std::string> batch;
        for (int i = 0; i < c.held_before; ++i) {
            (void)each_tx.send("held " + std::to_string(i));
            (void)all_tx.send("held " + std::to_string(i));
        }
        for (int i = 0; i < c.batch; ++i) {
            (void)each_tx.send("line " + std::to_string(i));
            batch.push_back("line " + std::to_string(i));
        }
        EXPECT_TRUE(all_tx.send_all(batch));
        EXPECT_TRUE(batch.empty());
        for (;;) {
            auto a = each_rx.try_recv();
            auto b = all_rx.try_recv();
            ASSERT_EQ(a, b) << "held " << c.held_before << ", batch " << c.batch;
            if (std::holds_alternative<ch::Empty>(a)) break;
        }
    }
}

TEST(Channel, SendAllWithoutReceiverKeepsTheMessages) {
    auto [tx, rx] = ch::make_channel<std::string>(256);
    { auto gone = std::move(rx); }
    std::vector<std::string> batch{"a", "b"};
    EXPECT_FALSE(tx.send_all(batch));
    EXPECT_EQ(batch, (std::vector<std::string>{"a", "b"}));
}

// A coroutine waiting in recv on an io_context is woken by a send or a batch
// from another thread, and by the last sender going away.
TEST(Channel, AwaitedReceiveWakesAcrossThreads) {
    auto [tx, rx] = ch::make_channel<int>(256);
    boost::asio::io_context io(1);
    std::vector<int> got;
    bool closed = false;
    // rx by its own capture: clang 14 cannot capture a structured binding.
    auto loop = [&, &rx = rx]() -> boost::asio::awaitable<void> {
        for (;;) {
            auto r = co_await rx.recv();
            if (std::holds_alternative<ch::Closed>(r)) {
                closed = true;
                co_return;
            }
            if (auto* v = std::get_if<int>(&r)) got.push_back(*v);
        }
    };
    boost::asio::co_spawn(io, loop, boost::asio::detached);
    std::thread sender([tx = std::move(tx)]() mutable {
        for (int i = 0; i < 500; ++i) {
            (void)tx.send(i);
            if (i % 100 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (int i = 500; i < 1000; i += 50) {
            std::vector<int> batch(50);
            for (int j = 0; j < 50; ++j) batch[j] = i + j;
            (void)tx.send_all(batch);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    io.run();
    sender.join();
    EXPECT_TRUE(closed);
    // Messages may be lost to lag if the sender outruns the receiver, never reordered.
    ASSERT_FALSE(got.empty());
    for (std::size_t i = 1; i < got.size(); ++i) EXPECT_LT(got[i - 1], got[i]);
    EXPECT_EQ(got.back(), 999);
}

// Destroying the io_context while a coroutine waits leaves no waiter behind:
// later sends neither crash nor touch the dead io_context.
TEST(Channel, WaiterIsDroppedWithItsIoContext) {
    auto [tx, rx] = ch::make_channel<int>(256);
    {
        boost::asio::io_context io(1);
        auto waiter = [&rx = rx]() -> boost::asio::awaitable<void> { (void)co_await rx.recv(); };
        boost::asio::co_spawn(io, waiter, boost::asio::detached);
        io.run_for(std::chrono::milliseconds(20));
        rx.detach_waiter();
    }
    EXPECT_TRUE(std::holds_alternative<std::size_t>(tx.send(1)));
    EXPECT_EQ(expect_message(rx.try_recv()), 1);
}

TEST(Channel, WaitClosedReturnsWhenLastSenderGoes) {
    auto [tx, rx] = ch::make_channel<int>(4);
    EXPECT_FALSE(rx.wait_closed_for(std::chrono::milliseconds(10)));
    std::thread t([tx = std::move(tx)]() mutable {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        { auto gone = std::move(tx); }
    });
    EXPECT_TRUE(rx.wait_closed_for(std::chrono::seconds(10)));
    t.join();
}

// The receiver's wake hook runs once for each send that finds the channel
// with nothing to receive, so that a sleeping receiver hears of the first
// message and is not called again for those that pile up behind it.
TEST(Channel, WakeHookRunsWhenASendFindsNothingWaiting) {
    enum Step { Send, SendTwoAtOnce, SendNoneAtOnce, Take, Remove };
    struct Case {
        std::string what;
        std::vector<Step> steps;
        int calls;
    };
    const std::vector<Case> cases = {
        {"a send into an empty channel", {Send}, 1},
        {"sends while one waits", {Send, Send, Send}, 1},
        {"a send after all were taken", {Send, Send, Take, Take, Send}, 2},
        {"a send while one is left", {Send, Send, Take, Send}, 1},
        {"several sent at once", {SendTwoAtOnce}, 1},
        {"several at once while one waits", {Send, SendTwoAtOnce}, 1},
        {"nothing sent at once", {SendNoneAtOnce}, 0},
        // Capacity 2: the fourth send overwrites; the lag report waits to be taken.
        {"a send while a lag report waits", {Send, Send, Send, Take, Take, Send}, 1},
        {"a send after the lag report and the rest were taken", {Send, Send, Send, Take, Take, Take, Send}, 2},
        {"removed", {Send, Take, Remove, Send}, 1},
    };
    for (const auto& c : cases) {
        auto [tx, rx] = ch::make_channel<int>(2);
        int calls = 0;
        rx.set_wake_hook([&calls] { ++calls; });
        for (const Step step : c.steps) {
            std::vector<int> two{1, 2}, none;
            switch (step) {
                case Send: (void)tx.send(1); break;
                case SendTwoAtOnce: tx.send_all(two); break;
                case SendNoneAtOnce: tx.send_all(none); break;
                case Take: (void)rx.try_recv(); break;
                case Remove: rx.set_wake_hook({}); break;
            }
        }
        EXPECT_EQ(calls, c.calls) << c.what;
    }
}

// A view ("V") does not wake the receiver: it is taken at the receiver's next
// look. A message that wakes still does, also while a view waits before it.
TEST(Channel, WakeHookRunsForMessagesThatWakeOnly) {
    struct Case {
        std::vector<std::string> steps;  // names sent one by one, several at once, or "-" for a take
        int calls;
    };
    const std::vector<Case> cases = {
        {{"V1"}, 0},       {{"V1", "V2"}, 0},       {{"V1", "L1"}, 1},      {{"V1", "K1"}, 1},
        {{"L1", "V1"}, 1}, {{"L1", "V1", "L2"}, 1}, {{"V1", "-", "L1"}, 1}, {{"L1", "-", "V1", "L2"}, 2},
        {{"V1 V2"}, 0},    {{"V1 L1"}, 1},          {{"V1", "L1 V2"}, 1},
    };
    for (const auto& c : cases) {
        std::string trace;
        for (const auto& step : c.steps) trace += "[" + step + "]";
        auto [tx, rx] = ch::make_channel<Report>(8);
        int calls = 0;
        rx.set_wake_hook([&calls] { ++calls; });
        for (const auto& step : c.steps) {
            if (step == "-") {
                (void)rx.try_recv();
            } else if (step.find(' ') != std::string::npos) {
                auto batch = reports(step);
                ASSERT_TRUE(tx.send_all(batch));
            } else {
                (void)tx.send(Report{step});
            }
        }
        EXPECT_EQ(calls, c.calls) << trace;
    }
}

// The hook runs on the sender's thread; once it has been removed, and once the
// receiver is gone, no send calls it again, whatever the senders are doing.
TEST(Channel, WakeHookIsNeverCalledOnceRemovedOrWithTheReceiverGone) {
    for (const bool drop_receiver : {false, true}) {
        SCOPED_TRACE(drop_receiver ? "receiver gone" : "hook removed");
        auto [tx, rx_made] = ch::make_channel<int>(4);
        std::optional<ch::Receiver<int>> rx(std::move(rx_made));
        std::atomic<int> calls{0};
        std::atomic<bool> removed{false}, called_after{false};
        rx->set_wake_hook([&] {
            if (removed.load()) called_after = true;
            ++calls;
        });
        std::atomic<bool> stop{false};
        std::thread sender([&, tx = tx] {
            while (!stop.load()) (void)tx.send(1);
        });
        // Take messages until the hook has run a few times on the sender's thread.
        while (calls.load() < 3) (void)rx->try_recv();
        if (drop_receiver)
            rx.reset();
        else
            rx->set_wake_hook({});
        removed = true;
        for (int i = 0; i < 1000 && rx; ++i) (void)rx->try_recv();
        stop = true;
        sender.join();
        EXPECT_FALSE(called_after.load());
    }
}

}  // namespace
