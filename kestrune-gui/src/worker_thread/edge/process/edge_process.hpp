#pragma once
// The edge as a child process: launched as exactly `./edge` (`.\edge` on
// Windows) from the working directory, its standard output on a pipe that the
// worker's io_context reads, standard input and error inherited, nothing else
// handed down. Whatever the edge starts is ended with it. Destroying the
// object while the edge runs ends it, waiting a bounded time at most.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/system/error_code.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#ifdef _WIN32
#include <boost/asio/windows/stream_handle.hpp>
#else
#include <boost/asio/posix/stream_descriptor.hpp>
#endif

namespace kestrune_gui::worker_thread {

// The read end of the edge's standard output.
#ifdef _WIN32
using EdgePipe = boost::asio::windows::stream_handle;
#else
using EdgePipe = boost::asio::posix::stream_descriptor;
#endif

// What to launch: the arguments after the program name, and the key, which
// travels in the environment variable N2N_KEY (none when empty) so that it
// never shows in a process listing.
struct EdgeCommand {
    std::vector<std::string> arguments;
    std::string key;
};

// Why a launch failed, in words for the log and the window.
struct LaunchError {
    std::string reason;
};

// The program as launched, for messages: "./edge" or ".\edge".
extern const std::string_view edge_program;

// Arguments this platform's edge needs after those of the settings.
std::vector<std::string> platform_edge_arguments();

class EdgeProcess {
public:
    static std::variant<EdgeProcess, LaunchError> launch(const boost::asio::any_io_executor& executor,
                                                         const EdgeCommand& command);

    EdgeProcess(EdgeProcess&&) noexcept;
    EdgeProcess& operator=(EdgeProcess&&) noexcept;
    ~EdgeProcess();

    // The pipe, taken out once; the process keeps no part of it.
    EdgePipe take_output();

    // Completes when the edge has exited (it is reaped then), or with
    // operation_aborted after cancel_wait, or with the wait's error.
    boost::asio::awaitable<boost::system::error_code> wait_exit();
    void cancel_wait();
    // The edge has exited and been reaped.
    bool exited() const;

    // Has the edge, and everything it started, killed; returns at once, the
    // end is seen through wait_exit.
    void terminate();
    // The last resort when terminate has not ended it in time.
    void force_end();

private:
    struct Impl;
    explicit EdgeProcess(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace kestrune_gui::worker_thread
