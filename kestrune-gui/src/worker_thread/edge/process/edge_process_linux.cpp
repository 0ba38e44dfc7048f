// The edge as a child process on Linux, behind a keeper of our own:
//   Kestrune -> keeper (a fork of the worker thread, never exec'd) -> ./edge
// The keeper holds the read end of a lifeline pipe whose only write end
// Kestrune holds. When the lifeline closes (Stop, or Kestrune ending in any
// way, SIGKILL and crashes included) the keeper kills the edge's process
// group; when the edge exits by itself the keeper kills what is left of its
// group. Either way the keeper then exits, so Kestrune sees the keeper's exit
// as the edge's. The real edge drops its credentials after start, which clears
// any parent-death signal; the lifeline does not depend on one. The keeper
// holds no end of the output pipe, so the output ends with the edge.
// Between fork and exec only async-signal-safe calls: the parent has threads.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/fd.hpp"
#include "worker_thread/edge/process/edge_process.hpp"

extern char** environ;

namespace kestrune_gui::worker_thread {

const std::string_view edge_program = "./edge";

// n2n 2.x and 3.x fork into the background unless told not to. After start
// the edge drops its privileges, to the user "n2n" or "nobody" unless given
// ids: an edge started by an ordinary user (with file capabilities for its TAP
// device) cannot change to another user, so it gets the user's own ids and
// stays the user's to stop. As root nothing is added and the edge's own drop stays.
std::vector<std::string> platform_edge_arguments() {
    std::vector<std::string> args{"-f"};
    if (const uid_t uid = ::getuid(); uid != 0) {
        args.insert(args.end(), {"-u", std::to_string(uid), "-g", std::to_string(::getgid())});
    }
    return args;
}

namespace {

std::string system_reason(int error) { return std::generic_category().message(error); }

using platform::Fd;

bool make_pipe(Fd& read_end, Fd& write_end) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
    return true;
}

// What the keeper or the edge's child reports through the error pipe when
// the edge cannot be started.
struct ChildFailure {
    enum Step : int { StartEdge, RedirectOutput, Exec } step;
    int error;
};

// Everything the keeper and the edge's child need, prepared before fork
// (neither may allocate).
struct ChildPlan {
    std::vector<char*> argv;
    std::vector<char*> envp;
    pid_t parent;
    int output;    // write end of the output pipe
    int report;    // write end of the error pipe (close-on-exec)
    int lifeline;  // read end of the lifeline
    unsigned int fd_limit;
};

void close_descriptors_from(unsigned int first, unsigned int fd_limit) {
    if (::close_range(first, ~0U, 0) == 0) return;
    for (unsigned int fd = first; fd < fd_limit; ++fd) ::close(static_cast<int>(fd));
}

// Moves `fd` to `target` (which must be free or its own), close-on-exec as asked.
bool move_descriptor(int& fd, int target, bool close_on_exec) {
    if (fd != target) {
        if (::dup3(fd, target, close_on_exec ? O_CLOEXEC : 0) < 0) return false;
        fd = target;
        return true;
    }
    return ::fcntl(fd, F_SETFD, close_on_exec ? FD_CLOEXEC : 0) == 0;
}

[[noreturn]] void report_and_exit(int report, ChildFailure::Step step, int error) {
    const ChildFailure failure{step, error};
    [[maybe_unused]] const auto written = ::write(report, &failure, sizeof failure);
    ::_exit(127);
}

// The edge's child: default signal set-up, a process group of its own (so that
// whatever the edge starts can be ended with it), standard output on the pipe.
// The keeper has put the output pipe on 1 and the error pipe on 3.
[[noreturn]] void run_edge(const ChildPlan& plan, pid_t keeper) {
    struct sigaction default_action{};
    default_action.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &default_action, nullptr);
    ::setpgid(0, 0);
    // Belt and braces for an edge that keeps its credentials: it dies with the keeper.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != keeper) ::_exit(127);
    constexpr int report = 3;
    close_descriptors_from(report + 1, plan.fd_limit);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(plan.argv[0], plan.argv.data(), plan.envp.data());
    report_and_exit(report, ChildFailure::Exec, errno);
}


// The keeper's descriptors: standard output becomes the output pipe for the
// edge's child, the error pipe sits on 3 and the lifeline on 4; everything
// else goes.
void arrange_keeper_descriptors(const ChildPlan& plan) {
    int output = plan.output, report = plan.report, lifeline = plan.lifeline;
    // Out of the way of the targets first, so that no move overwrites another.
    for (int* fd : {&output, &report, &lifeline}) {
        if (*fd > 4) continue;
        const int moved = ::fcntl(*fd, F_DUPFD_CLOEXEC, 5);
        if (moved < 0) report_and_exit(report, ChildFailure::RedirectOutput, errno);
        *fd = moved;
    }
    if (!move_descriptor(output, STDOUT_FILENO, false) || !move_descriptor(report, 3, true) ||
        !move_descriptor(lifeline, 4, true))
        report_and_exit(report, ChildFailure::RedirectOutput, errno);
    close_descriptors_from(5, plan.fd_limit);
}

// The keeper. Signals stay blocked (as around fork): a Ctrl+C or hang-up meant
// for Kestrune must not end the keeper and orphan the edge; only the lifeline
// and the edge's own end count.
[[noreturn]] void run_keeper(ChildPlan plan) {
    if (::getppid() != plan.parent) ::_exit(127);
    arrange_keeper_descriptors(plan);
    constexpr int report = 3, lifeline = 4;

    const pid_t keeper = ::getpid();
    const pid_t edge = ::_Fork();
    if (edge == 0) run_edge(plan, keeper);
    if (edge < 0) report_and_exit(report, ChildFailure::StartEdge, errno);
    ::setpgid(edge, edge);  // also here, so that the group exists before any kill
    // The keeper holds no end of the edge's output, nor the error pipe.
    ::close(STDOUT_FILENO);
    ::close(report);

    const int edge_exit = static_cast<int>(::syscall(SYS_pidfd_open, edge, 0));
    for (;;) {
        pollfd watched[2] = {{lifeline, POLLIN, 0}, {edge_exit, POLLIN, 0}};
        // Without a pidfd (kernels before 5.3) the edge's end is polled for.
        const int ready = ::poll(watched, edge_exit >= 0 ? 2 : 1, edge_exit >= 0 ? -1 : 100);
        if (ready < 0 && errno != EINTR) break;
        if (watched[0].revents != 0) break;  // Kestrune is done with the edge, or gone
        int status = 0;
        if (::waitpid(edge, &status, WNOHANG) == edge) {
            ::kill(-edge, SIGKILL);  // what the edge left behind in its group
            ::_exit(0);
        }
    }
    ::kill(-edge, SIGKILL);
    ::kill(edge, SIGKILL);  // in case the group was never made
    while (::waitpid(edge, nullptr, 0) < 0 && errno == EINTR) {
    }
    ::_exit(0);
}

// The program's environment without N2N_KEY, plus N2N_KEY=key when the key is set.
std::vector<std::string> edge_environment(const std::string& key) {
    constexpr std::string_view name = "N2N_KEY=";
    std::vector<std::string> env;
    for (char** entry = environ; entry && *entry; ++entry) {
        if (std::string_view(*entry).starts_with(name)) continue;
        env.emplace_back(*entry);
    }
    if (!key.empty()) env.push_back(std::string(name) + key);
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

void reap(pid_t pid) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

// How long the end of the program's worker waits for a keeper that has been
// told to end its edge.
constexpr int keeper_end_wait_ms = 1000;

// Whether the process behind this pidfd ended within the time.
bool ends_within(int pidfd, int timeout_ms) {
    pollfd watched{pidfd, POLLIN, 0};
    int ready;
    while ((ready = ::poll(&watched, 1, timeout_ms)) < 0 && errno == EINTR) {
    }
    return ready > 0;
}

struct EdgeProcess::Impl {
    Impl(const boost::asio::any_io_executor& executor, pid_t keeper_pid, Fd lifeline_end)
        : keeper(keeper_pid), lifeline(std::move(lifeline_end)), exit_watch(executor), output(executor) {}
    // Only when the worker ends with the edge still held: the keeper is told to
    // end the edge and gets a bounded time to do so, then is killed itself.
    ~Impl() {
        if (reaped) return;
        lifeline.reset();
        if (exit_watch.is_open() && !ends_within(exit_watch.native_handle(), keeper_end_wait_ms)) {
            ::kill(keeper, SIGKILL);
            (void)ends_within(exit_watch.native_handle(), keeper_end_wait_ms);
        }
        ::waitpid(keeper, nullptr, WNOHANG);
    }
    pid_t keeper;
    bool reaped = false;
    Fd lifeline;  // write end: closing it has the keeper end the edge
    boost::asio::posix::stream_descriptor exit_watch;  // the keeper's pidfd: readable once it has exited
    EdgePipe output;
};

std::variant<EdgeProcess, LaunchError> EdgeProcess::launch(const boost::asio::any_io_executor& executor,
                                                           const EdgeCommand& command) {
    std::vector<std::string> args{std::string(edge_program)};
    args.insert(args.end(), command.arguments.begin(), command.arguments.end());
    std::vector<std::string> env = edge_environment(command.key);

    Fd output_read, output_write, report_read, report_write, lifeline_read, lifeline_write;
    if (!make_pipe(output_read, output_write) || !make_pipe(report_read, report_write) ||
        !make_pipe(lifeline_read, lifeline_write))
        return LaunchError{"cannot create a pipe: " + system_reason(errno)};

    // Only for kernels without close_range (before 5.9).
    rlimit limit{};
    const unsigned int fd_limit =
        ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536 ? static_cast<unsigned int>(limit.rlim_cur)
                                                                          : 65536u;
    const ChildPlan plan{pointers(args),      pointers(env),        ::getpid(), output_write.get(),
                         report_write.get(), lifeline_read.get(), fd_limit};

    // No signal handler of ours may run in the children; the keeper keeps them all blocked.
    sigset_t all, previous;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t keeper = ::fork();
    if (keeper == 0) run_keeper(plan);
    const int fork_error = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (keeper < 0) return LaunchError{"cannot start a process: " + system_reason(fork_error)};

    output_write.reset();
    report_write.reset();
    lifeline_read.reset();
    ChildFailure failure{};
    ssize_t got;
    while ((got = ::read(report_read.get(), &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    if (got != 0) {
        // The edge never started (or the report itself failed); the keeper
        // ends at once, with the edge's child if there was one.
        lifeline_write.reset();
        reap(keeper);
        if (got != static_cast<ssize_t>(sizeof failure)) return LaunchError{"the child process failed before exec"};
        if (failure.step == ChildFailure::StartEdge)
            return LaunchError{"cannot start a process: " + system_reason(failure.error)};
        if (failure.step == ChildFailure::RedirectOutput)
            return LaunchError{"cannot redirect the edge's output: " + system_reason(failure.error)};
        return LaunchError{std::string(edge_program) + ": " + system_reason(failure.error)};
    }

    // Called directly: glibc 2.36 declares pidfd_open without C linkage for C++.
    Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, keeper, 0)));
    if (pidfd.get() < 0) {
        const int error = errno;
        lifeline_write.reset();
        reap(keeper);
        return LaunchError{"cannot watch the edge process: " + system_reason(error)};
    }
    // From here the Impl owns the keeper: on failure it has the edge ended.
    auto impl = std::make_unique<Impl>(executor, keeper, std::move(lifeline_write));
    boost::system::error_code ec;
    impl->exit_watch.assign(pidfd.get(), ec);
    if (!ec) {
        pidfd.release();
        impl->output.assign(output_read.get(), ec);
        if (!ec) output_read.release();
    }
    if (ec) return LaunchError{"cannot watch the edge process: " + ec.message()};
    return EdgeProcess(std::move(impl));
}

EdgeProcess::EdgeProcess(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
EdgeProcess::EdgeProcess(EdgeProcess&&) noexcept = default;
EdgeProcess& EdgeProcess::operator=(EdgeProcess&&) noexcept = default;
EdgeProcess::~EdgeProcess() = default;

EdgePipe EdgeProcess::take_output() { return std::move(impl_->output); }

boost::asio::awaitable<boost::system::error_code> EdgeProcess::wait_exit() {
    boost::system::error_code ec;
    co_await impl_->exit_watch.async_wait(boost::asio::posix::descriptor_base::wait_read,
                                          boost::asio::redirect_error(boost::asio::use_awaitable, ec));
    if (!ec && !impl_->reaped) {
        reap(impl_->keeper);
        impl_->reaped = true;
    }
    co_return ec;
}

void EdgeProcess::cancel_wait() {
    boost::system::error_code ignored;
    impl_->exit_watch.cancel(ignored);
}

bool EdgeProcess::exited() const { return impl_->reaped; }

void EdgeProcess::terminate() { impl_->lifeline.reset(); }

void EdgeProcess::force_end() { ::kill(impl_->keeper, SIGKILL); }

}  // namespace kestrune_gui::worker_thread
