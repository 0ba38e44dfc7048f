// The edge as a child process on Linux: fork and execve of exactly ./edge,
// standard output on a pipe, exit seen through a pidfd. The child is set up
// with async-signal-safe calls only, since the parent has other threads.
#include <fcntl.h>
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
#include <string_view>
#include <system_error>
#include <utility>

#include "worker_thread/edge_process.hpp"

extern char** environ;

namespace kestrune_gui::worker_thread {

const std::string_view edge_program = "./edge";

// n2n 2.x and 3.x fork into the background unless told not to.
std::vector<std::string> platform_edge_arguments() { return {"-f"}; }

namespace {

std::string system_reason(int error) { return std::generic_category().message(error); }

// A descriptor closed when it goes out of scope.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        reset(other.release());
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

bool make_pipe(Fd& read_end, Fd& write_end) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
    return true;
}

// What the child reports through the error pipe when it cannot exec.
struct ChildFailure {
    enum Step : int { RedirectOutput, Exec } step;
    int error;
};

// Everything the child needs, prepared before fork (the child must not allocate).
struct ChildPlan {
    std::vector<char*> argv;
    std::vector<char*> envp;
    pid_t parent;
    int output;  // write end of the output pipe
    int report;  // write end of the error pipe (close-on-exec)
    unsigned int fd_limit;
};

void close_other_descriptors(int keep, unsigned int fd_limit) {
    // Everything from 3 up except the error pipe, which exec closes itself.
    const auto k = static_cast<unsigned int>(keep);
    bool done = (k == 3 || ::close_range(3, k - 1, 0) == 0) && ::close_range(k + 1, ~0U, 0) == 0;
    if (done) return;
    for (unsigned int fd = 3; fd < fd_limit; ++fd) {
        if (fd != k) ::close(static_cast<int>(fd));
    }
}

[[noreturn]] void report_and_exit(int report, ChildFailure::Step step) {
    const ChildFailure failure{step, errno};
    [[maybe_unused]] const auto written = ::write(report, &failure, sizeof failure);
    ::_exit(127);
}

[[noreturn]] void run_child(const ChildPlan& plan) {
    // Default dispositions and an empty mask: the parent ignores SIGPIPE and
    // had every signal blocked around fork.
    struct sigaction default_action{};
    default_action.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &default_action, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    // The kernel kills the edge when the forking (worker) thread ends, also
    // when Kestrune is killed. The parent may be gone before this took hold.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != plan.parent) ::_exit(127);

    if (plan.output != STDOUT_FILENO) {
        if (::dup2(plan.output, STDOUT_FILENO) < 0) report_and_exit(plan.report, ChildFailure::RedirectOutput);
    } else if (::fcntl(STDOUT_FILENO, F_SETFD, 0) != 0) {
        report_and_exit(plan.report, ChildFailure::RedirectOutput);
    }
    close_other_descriptors(plan.report, plan.fd_limit);

    ::execve(plan.argv[0], plan.argv.data(), plan.envp.data());
    report_and_exit(plan.report, ChildFailure::Exec);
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

struct EdgeProcess::Impl {
    Impl(const boost::asio::any_io_executor& executor, pid_t p) : pid(p), exit_watch(executor), output(executor) {}
    ~Impl() {
        if (!reaped) {
            ::kill(pid, SIGKILL);
            reap(pid);
        }
    }
    pid_t pid;
    bool reaped = false;
    boost::asio::posix::stream_descriptor exit_watch;  // the pidfd: readable once the edge has exited
    EdgePipe output;
};

std::variant<EdgeProcess, LaunchError> EdgeProcess::launch(const boost::asio::any_io_executor& executor,
                                                           const EdgeCommand& command) {
    std::vector<std::string> args{std::string(edge_program)};
    args.insert(args.end(), command.arguments.begin(), command.arguments.end());
    std::vector<std::string> env = edge_environment(command.key);

    Fd output_read, output_write, report_read, report_write;
    if (!make_pipe(output_read, output_write) || !make_pipe(report_read, report_write))
        return LaunchError{"cannot create a pipe: " + system_reason(errno)};

    // Only for kernels without close_range (before 5.9).
    rlimit limit{};
    const unsigned int fd_limit =
        ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536 ? static_cast<unsigned int>(limit.rlim_cur)
                                                                          : 65536u;
    const ChildPlan plan{pointers(args), pointers(env), ::getpid(), output_write.get(), report_write.get(),
                         fd_limit};

    // No signal handler of ours may run in the child before it has reset them.
    sigset_t all, previous;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = ::fork();
    if (pid == 0) run_child(plan);
    const int fork_error = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (pid < 0) return LaunchError{"cannot start a process: " + system_reason(fork_error)};

    output_write.reset();
    report_write.reset();
    ChildFailure failure{};
    ssize_t got;
    while ((got = ::read(report_read.get(), &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    if (got != 0) {
        // The child never reached the edge (or the report itself failed).
        reap(pid);
        if (got != static_cast<ssize_t>(sizeof failure)) return LaunchError{"the child process failed before exec"};
        if (failure.step == ChildFailure::RedirectOutput)
            return LaunchError{"cannot redirect the edge's output: " + system_reason(failure.error)};
        return LaunchError{std::string(edge_program) + ": " + system_reason(failure.error)};
    }

    // Called directly: glibc 2.36 declares pidfd_open without C linkage for C++.
    Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (pidfd.get() < 0) {
        const int error = errno;
        ::kill(pid, SIGKILL);
        reap(pid);
        return LaunchError{"cannot watch the edge process: " + system_reason(error)};
    }
    // From here the Impl owns the child: on failure it kills and reaps it.
    auto impl = std::make_unique<Impl>(executor, pid);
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
        reap(impl_->pid);
        impl_->reaped = true;
    }
    co_return ec;
}

void EdgeProcess::cancel_wait() {
    boost::system::error_code ignored;
    impl_->exit_watch.cancel(ignored);
}

}  // namespace kestrune_gui::worker_thread
