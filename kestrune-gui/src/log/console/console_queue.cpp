#include "log/console/console_queue.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace kestrune_gui::log {

namespace {

// What a record costs beyond its text, so that a flood of short records is
// bounded too.
constexpr std::size_t record_charge = 64;

constexpr std::string_view own_target = "kestrune_gui::log";

// A record with its own copy of the text, stamped with its time and thread.
class QueuedRecord {
public:
    QueuedRecord(const Record& r, std::chrono::system_clock::time_point when, std::uint32_t thread)
        : level_(r.level),
          target_size_(r.target.size()),
          message_size_(r.message.size()),
          line_(r.line),
          when_(when),
          thread_(thread) {
        text_.reserve(r.target.size() + r.message.size() + r.file.size());
        text_.append(r.target).append(r.message).append(r.file);
    }

    Record view() const {
        const std::string_view all(text_);
        return Record{level_, all.substr(0, target_size_), all.substr(target_size_, message_size_),
                      all.substr(target_size_ + message_size_), line_};
    }
    std::chrono::system_clock::time_point when() const { return when_; }
    std::uint32_t thread() const { return thread_; }
    std::size_t cost() const { return text_.size() + record_charge; }

private:
    Level level_;
    std::string text_;  // target, message and file, one after the other
    std::size_t target_size_, message_size_;
    std::uint32_t line_;
    std::chrono::system_clock::time_point when_;
    std::uint32_t thread_;
};

std::string left_out_message(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " log record was" : " log records were") +
           " left out here: the console did not take them in time";
}

}  // namespace

struct ConsoleQueue::State {
    explicit State(std::unique_ptr<ConsoleSink> s) : sink(std::move(s)) {}

    // Written by the writer thread only; its clock is read by every caller.
    std::unique_ptr<ConsoleSink> sink;

    std::mutex mutex;
    std::condition_variable work;  // a record queued, or closing
    std::condition_variable idle;  // all written, or the writer has ended
    std::deque<QueuedRecord> queue;
    std::size_t queued = 0;  // cost of the queued records and of the one being written
    std::uint64_t left_out = 0;
    bool writing = false;
    bool closing = false;
    bool writer_ended = false;
};

ConsoleQueue::ConsoleQueue(std::unique_ptr<ConsoleSink> sink)
    : filter_(sink->filter()), state_(std::make_shared<State>(std::move(sink))) {}

ConsoleQueue::~ConsoleQueue() {
    std::unique_lock lock(state_->mutex);
    state_->closing = true;
    state_->work.notify_one();
    const bool ended =
        !writer_.joinable() || state_->idle.wait_for(lock, exit_wait, [this] { return state_->writer_ended; });
    lock.unlock();
    if (!writer_.joinable()) return;
    if (ended)
        writer_.join();
    else
        writer_.detach();  // it keeps its share of the state
}

void ConsoleQueue::write(const Record& record, std::uint32_t thread) {
    if (!admits(filter_, record.level)) return;
    QueuedRecord item(record, state_->sink->now(), thread);
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    if (s.closing) return;
    if (!writer_.joinable()) {
        try {
            writer_ = std::thread(run_writer, state_);
        } catch (const std::system_error&) {
            ++s.left_out;  // tried again with the next record
            return;
        }
    }
    if (s.queued + item.cost() > capacity) {
        ++s.left_out;
        return;
    }
    if (s.left_out > 0) {
        const std::string message = left_out_message(s.left_out);
        QueuedRecord notice(Record{Level::Warn, own_target, message, __FILE__, __LINE__}, item.when(), thread);
        s.queued += notice.cost();
        s.queue.push_back(std::move(notice));
        s.left_out = 0;
    }
    s.queued += item.cost();
    s.queue.push_back(std::move(item));
    s.work.notify_one();
}

bool ConsoleQueue::flush(std::chrono::milliseconds timeout) {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    return s.idle.wait_for(lock, timeout, [&s] { return (s.queue.empty() && !s.writing) || s.writer_ended; });
}

void ConsoleQueue::run_writer(const std::shared_ptr<State>& state) {
    State& s = *state;
    std::unique_lock lock(s.mutex);
    for (;;) {
        s.work.wait(lock, [&s] { return !s.queue.empty() || s.closing; });
        if (s.queue.empty()) break;
        QueuedRecord item = std::move(s.queue.front());
        s.queue.pop_front();
        s.writing = true;
        lock.unlock();
        s.sink->write(item.view(), item.when(), item.thread());
        lock.lock();
        s.writing = false;
        // Room is made only once the console has taken the record.
        s.queued -= item.cost();
        if (s.queue.empty()) s.idle.notify_all();
    }
    s.writer_ended = true;
    s.idle.notify_all();
}

}  // namespace kestrune_gui::log
