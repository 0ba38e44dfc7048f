#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

#include "log/console/console_sink.hpp"
#include "log/level.hpp"

namespace kestrune_gui::log {

// Puts the console sink on a writer thread of its own behind a bounded queue,
// so that no log call waits for the console: a console that does not take its
// bytes (a pipe nobody reads) holds up only that thread. While the console
// keeps up, it gets every record, byte for byte and in order. A record that
// finds the queue full is left out and counted; the count is written as a
// line of its own ahead of the next record that fits.
class ConsoleQueue {
public:
    // Bytes of queued text (with a small charge per record) beyond which
    // records are left out: far more than the program writes in a burst, so
    // that only a console that takes nothing loses records.
    static constexpr std::size_t capacity = 4 * 1024 * 1024;
    // How long destruction waits for the queue to be written.
    static constexpr std::chrono::milliseconds exit_wait{500};

    explicit ConsoleQueue(std::unique_ptr<ConsoleSink> sink);
    // Waits up to exit_wait for the queued records to be written; a writer
    // still stuck in a write after that is left behind with what it uses, for
    // the end of the process to take down.
    ~ConsoleQueue();
    ConsoleQueue(const ConsoleQueue&) = delete;
    ConsoleQueue& operator=(const ConsoleQueue&) = delete;

    // Stamps the record with the sink's clock and the thread's number and
    // queues it; never waits for the console. The writer thread starts with
    // the first record.
    void write(const Record& record, std::uint32_t thread);
    // Waits until every record queued so far has been written, or the time is
    // up; true when written.
    bool flush(std::chrono::milliseconds timeout);
    LevelFilter filter() const { return filter_; }

private:
    struct State;
    static void run_writer(const std::shared_ptr<State>& state);

    LevelFilter filter_;
    std::shared_ptr<State> state_;
    std::thread writer_;  // guarded by the state's lock
};

}  // namespace kestrune_gui::log
