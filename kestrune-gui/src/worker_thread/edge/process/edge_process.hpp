#pragma once
// The edge as a child process: launched as exactly `./edge` (`.\edge` on
// Windows) from the working directory, its standard output on a pipe that the
// worker's io_context reads, standard input and error inherited, nothing else
// handed down. Whatever the edge starts is ended with it. The exit-wait task
// asks the edge to end and then forces it; destroying the object while the
// edge still runs waits for nothing: on Linux the keeper is told to end it
// (an edge that outlived its keeper is killed), on Windows the Job is ended.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/system/error_code.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "worker_thread/edge/ending_bounds.hpp"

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
// never shows in a process listing; the edge's management port, when it was
// given one, through which it is asked to end.
struct EdgeCommand {
    std::vector<std::string> arguments;
    std::string key;
    std::optional<std::uint16_t> management_port;
};

// Why a launch failed, in words for the log and the window.
struct LaunchError {
    std::string reason;
    // When the system refused to run the program: its error code (errno, or
    // GetLastError on Windows) and its words for it; 0 and empty otherwise.
    int system_error = 0;
    std::string system_reason = {};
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

    // Completes when the edge has exited, or when its keeper (Linux) has
    // ended first (exited() tells which), or with operation_aborted after
    // cancel_wait, or with the wait's error.
    boost::asio::awaitable<boost::system::error_code> wait_exit();
    void cancel_wait();
    // The edge, and everything it started, is gone.
    bool exited() const;

    // Asks the edge to end (it says goodbye to its supernode), and ends what
    // it started; returns at once, the end is seen through wait_exit.
    void ask_to_end();
    // Ends the edge and everything it started by force, when asking has not
    // ended it within edge_end_wait.
    void force_end();

private:
    struct Impl;
    explicit EdgeProcess(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace kestrune_gui::worker_thread
