/*
 * Exercises the in-process channel that make_channel returns as a sender and receiver pair. Most
 * tests stay on one thread and poll with try_recv, so capacity, lag and closing can be checked
 * with exact numbers; the later ones await recv on an io_context or block in wait_closed_for while
 * a second thread sends. Closing depends on ownership: a test ends a side by moving it into a
 * short inner block or a thread's lambda, whose end destroys it.
 */
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <string>
#include <thread>
#include <vector>

#include "channel/broadcast_channel.hpp"

namespace ch = kestrune_gui::channel;

namespace {

// A googletest ASSERT needs a void function, so a wrong alternative is recorded with EXPECT and a
// default T is returned to let the caller go on.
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
    // With capacity 256, 300 sends push out the 300 - 256 = 44 oldest, 0 to 43, so the lag is 44
    // and the next message read is 44.
    for (const Case c : {Case{257, 1, 1}, Case{300, 44, 44}, Case{512, 256, 256}, Case{1000, 744, 744}}) {
        auto [tx, rx] = ch::make_channel<int>(256);
        for (int i = 0; i < c.sends; ++i) (void)tx.send(i);
        auto lag = rx.try_recv();
        ASSERT_TRUE(std::holds_alternative<ch::Lagged>(lag)) << c.sends;
        EXPECT_EQ(std::get<ch::Lagged>(lag).lost, c.lost);
        EXPECT_EQ(expect_message(rx.try_recv()), c.first_after_lag);
        // The lag is reported once: the rest, up to sends - 1, follows without another report.
        for (int i = c.first_after_lag + 1; i < c.sends; ++i) EXPECT_EQ(expect_message(rx.try_recv()), i);
        EXPECT_TRUE(std::holds_alternative<ch::Empty>(rx.try_recv()));
    }
}

// The boundary below the 257 case above: the first read is message 0, not a lag report.
TEST(Channel, ExactlyCapacityLosesNothing) {
    auto [tx, rx] = ch::make_channel<int>(256);
    for (int i = 0; i < 256; ++i) (void)tx.send(i);
    EXPECT_EQ(expect_message(rx.try_recv()), 0);
}

TEST(Channel, ClosesOnlyAfterHeldMessagesAndLastSender) {
    auto [tx, rx] = ch::make_channel<std::string>(256);
    {
        // A second sender keeps the channel open when tx is destroyed below; it dies at the end of
        // this block, with "b" and "c" still unread.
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
    // Closed is a lasting state, not a report used up by one read.
    EXPECT_TRUE(std::holds_alternative<ch::Closed>(rx.try_recv()));
}

// Capacity 2 and sends 0, 1, 2 lose message 0, so the reads give lag, 1, 2 and then Closed.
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
    // The cases cover an empty batch, an exact fit, and overflow from either part: 250 held plus
    // 10 loses 4 held messages, while 3 plus 300 loses 47, the 3 held and the batch's first 44.
    for (const Case c : {Case{0, 0}, Case{0, 10}, Case{250, 10}, Case{0, 256}, Case{0, 257}, Case{3, 300},
                         Case{256, 1}, Case{100, 1000}}) {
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
        // Both senders are still alive, so each receiver ends in Empty, not Closed.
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
    // A refused batch stays with the caller, whereas an accepted one is emptied.
    EXPECT_EQ(batch, (std::vector<std::string>{"a", "b"}));
}

// A coroutine waiting in recv on an io_context is woken by a send or a batch
// from another thread, and by the last sender going away.
TEST(Channel, AwaitedReceiveWakesAcrossThreads) {
    auto [tx, rx] = ch::make_channel<int>(256);
    boost::asio::io_context io(1);
    std::vector<int> got;
    bool closed = false;
    auto loop = [&]() -> boost::asio::awaitable<void> {
        for (;;) {
            auto r = co_await rx.recv();
            if (std::holds_alternative<ch::Closed>(r)) {
                closed = true;
                co_return;
            }
            // Lag reports are passed over, so gaps in got are allowed.
            if (auto* v = std::get_if<int>(&r)) got.push_back(*v);
        }
    };
    boost::asio::co_spawn(io, loop, boost::asio::detached);
    // The thread's lambda owns the only sender. Its destruction closes the channel, which ends the
    // coroutine and lets io.run() return.
    std::thread sender([tx = std::move(tx)]() mutable {
        for (int i = 0; i < 500; ++i) {
            (void)tx.send(i);
            // The pauses give the receiver time to drain the channel and wait again, so later
            // sends have to wake it.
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
    // Overflow drops the oldest messages, so the last one sent arrives even after lag.
    EXPECT_EQ(got.back(), 999);
}

// Destroying the io_context while a coroutine waits leaves no waiter behind:
// later sends neither crash nor touch the dead io_context.
TEST(Channel, WaiterIsDroppedWithItsIoContext) {
    auto [tx, rx] = ch::make_channel<int>(256);
    {
        boost::asio::io_context io(1);
        auto waiter = [&]() -> boost::asio::awaitable<void> { (void)co_await rx.recv(); };
        boost::asio::co_spawn(io, waiter, boost::asio::detached);
        // Nothing has been sent, so this runs the coroutine up to its wait in recv and returns
        // with it still suspended.
        io.run_for(std::chrono::milliseconds(20));
        // Must come before io is destroyed at the end of the block, while the waiter's io_context
        // still exists.
        rx.detach_waiter();
    }
    EXPECT_TRUE(std::holds_alternative<std::size_t>(tx.send(1)));
    EXPECT_EQ(expect_message(rx.try_recv()), 1);
}

TEST(Channel, WaitClosedReturnsWhenLastSenderGoes) {
    auto [tx, rx] = ch::make_channel<int>(4);
    // While tx lives, the wait runs out and gives false.
    EXPECT_FALSE(rx.wait_closed_for(std::chrono::milliseconds(10)));
    std::thread t([tx = std::move(tx)]() mutable {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        { auto gone = std::move(tx); }
    });
    EXPECT_TRUE(rx.wait_closed_for(std::chrono::seconds(10)));
    t.join();
}

}  // namespace
