/*
 * Holds the one installed logger and passes each record to its file sink and then its console
 * queue. install builds the logger under a mutex and publishes it through an atomic pointer, which
 * dispatch and flush_console read without locking. Until then, records are dropped.
 */
#include "log/logger.hpp"

#include <algorithm>
#include <memory>
#include <mutex>

#include "log/console/console_queue.hpp"

namespace kestrune_gui::log {

namespace {
struct CombinedLogger {
    CombinedLogger(std::unique_ptr<ConsoleSink> c, std::unique_ptr<FileSink> f)
        : file(std::move(f)), console(std::move(c)) {}
    std::unique_ptr<FileSink> file;
    ConsoleQueue console;
};

// The one piece of process-wide mutable state: set once, then only read.
std::unique_ptr<CombinedLogger> installed_storage;
std::atomic<CombinedLogger*> installed{nullptr};
std::mutex install_mutex;
std::atomic<std::uint32_t> next_thread_number{1};
}  // namespace

namespace detail {
std::atomic<std::uint8_t> max_level{0};

void dispatch(Level level, std::string_view target, std::string_view message, std::string_view file,
              std::uint32_t line) {
    CombinedLogger* logger = installed.load(std::memory_order_acquire);
    // A record dropped here takes no thread number, which leaves 1 free for the installing thread.
    if (!logger) return;
    const Record record{level, target, message, file, line};
    const auto thread = current_thread_number();
    // The file first: it never waits for a reader, and holds every record.
    logger->file->write(record, thread);
    logger->console.write(record, thread);
}
}  // namespace detail

std::uint32_t current_thread_number() {
    // Runs once per thread, at its first call; later calls return the stored number.
    thread_local const std::uint32_t number = next_thread_number.fetch_add(1, std::memory_order_relaxed);
    return number;
}

std::optional<std::string> install(std::unique_ptr<ConsoleSink> console, std::unique_ptr<FileSink> file) {
    std::lock_guard lock(install_mutex);
    if (installed.load()) return std::string("a logger is already installed");
    current_thread_number();
    // The shared limit must pass whatever either sink wants: Info (3) and Trace (5) give 5.
    const auto most_verbose =
        std::max(static_cast<std::uint8_t>(console->filter()), static_cast<std::uint8_t>(file->filter()));
    installed_storage = std::make_unique<CombinedLogger>(std::move(console), std::move(file));
    // Pairs with the acquire loads, so a thread that sees the pointer also sees the finished
    // logger.
    installed.store(installed_storage.get(), std::memory_order_release);
    // Raised last, as logging stays off at 0 until a logger exists.
    detail::max_level.store(most_verbose, std::memory_order_relaxed);
    return std::nullopt;
}

bool flush_console(std::chrono::milliseconds timeout) {
    CombinedLogger* logger = installed.load(std::memory_order_acquire);
    return !logger || logger->console.flush(timeout);
}

}  // namespace kestrune_gui::log
