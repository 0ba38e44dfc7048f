// The edge as a child process on Linux, behind a keeper of our own:
//   Kestrune -> keeper (a fork of the worker thread, never exec'd) -> ./edge
// The keeper holds the read end of a lifeline pipe whose only write end
// Kestrune holds. When the lifeline closes (Stop, or Kestrune ending in any
// way, SIGKILL and crashes included) the keeper asks the edge to end (the
// datagram "stop" to its management port, SIGTERM only when that does not
// end it), gives it a bounded time to say goodbye to its supernode, then
// kills the edge's process group;
// when the edge exits by itself the keeper kills what is left of its group.
// Either way the keeper then exits. The real edge drops its credentials after
// start, which clears any parent-death signal; the lifeline does not depend
// on one. The keeper holds no end of the output pipe, so the output ends with
// the edge.
// Where the system allows it (root), the keeper is the first process of a PID
// namespace of its own: however the keeper ends, the kernel ends everything
// in it, the edge included. Elsewhere the keeper hands Kestrune the edge's
// pidfd, and Kestrune ends the edge itself when the keeper is gone first.
// Either way Kestrune takes the edge for gone only when it is. The keeper
// answers neither to Kestrune's name nor to its process group, so that
// killing Kestrune by name or by group leaves it to end the edge cleanly.
// Between fork and exec only async-signal-safe calls: the parent has threads.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/fd.hpp"
#include "worker_thread/edge/process/edge_goodbye.hpp"
#include "worker_thread/edge/process/edge_goodbye_linux.hpp"
#include "worker_thread/edge/process/edge_process.hpp"
#include "worker_thread/edge/ending_bounds.hpp"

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

// Both ends close-on-exec; each message arrives whole.
bool make_report_channel(Fd& read_end, Fd& write_end) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return false;
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
    return true;
}

// What the keeper and the edge's child report to Kestrune: the keeper that
// the edge runs (its pid, with its pidfd beside it), either why the edge
// could not be started (the errno). The channel's end means exec is done.
struct ChildReport {
    enum Kind : int { EdgeStarted, StartEdge, RedirectOutput, Exec } kind;
    int value;
};

// What the keeper calls itself: not Kestrune's name, so that killing Kestrune
// by name leaves the keeper to end the edge.
constexpr char keeper_name[] = "edge-keeper";

// Everything the keeper and the edge's child need, prepared before fork
// (neither may allocate).
struct ChildPlan {
    std::vector<char*> argv;
    std::vector<char*> envp;
    pid_t parent;
    int output;    // write end of the output pipe
    int report;    // write end of the report channel (close-on-exec)
    int lifeline;  // read end of the lifeline
    unsigned int fd_limit;
    int management_port;  // -1 when the edge has none
    // The program's command line as listings show it, and its length.
    char* command_line;
    std::size_t command_line_length;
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

[[noreturn]] void report_and_exit(int report, ChildReport::Kind step, int error) {
    const ChildReport failure{step, error};
    [[maybe_unused]] const auto written = ::write(report, &failure, sizeof failure);
    ::_exit(127);
}

// Tells Kestrune the edge's pid and hands it the edge's pidfd (when there is one).
void report_started(int report, pid_t edge, int edge_exit) {
    ChildReport started{ChildReport::EdgeStarted, edge};
    iovec data{&started, sizeof started};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    if (edge_exit >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &edge_exit, sizeof edge_exit);
    }
    (void)::sendmsg(report, &message, MSG_NOSIGNAL);
}

// The keeper's name, in the process table and in its command line.
void show_keeper_name(const ChildPlan& plan) {
    ::prctl(PR_SET_NAME, keeper_name);
    for (std::size_t i = 0; i < plan.command_line_length; ++i)
        plan.command_line[i] = i < sizeof keeper_name - 1 ? keeper_name[i] : '\0';
}

// Waits up to `timeout_ms` for the edge's end (on its pidfd, or polled for
// without one), or, given a stop request, until its port refuses it. Whether
// the edge ended.
bool edge_ends_within(pid_t edge, int edge_exit, int timeout_ms, const StopRequest* stop = nullptr) {
    const int refusal = stop ? stop->descriptor() : -1;
    if (edge_exit >= 0) {
        pollfd polled[2] = {{edge_exit, POLLIN, 0}, {refusal, 0, 0}};
        for (;;) {
            const int ready = ::poll(polled, refusal >= 0 ? 2 : 1, timeout_ms);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return false;
            // The edge ended, or the socket has an error: the "stop" did not reach it.
            return polled[0].revents != 0;
        }
    }
    for (int waited = 0; waited < timeout_ms; waited += 10) {
        if (edge > 0 && ::waitpid(edge, nullptr, WNOHANG) == edge) return true;
        if (stop && stop->refused()) return false;
        ::poll(nullptr, 0, 10);
    }
    return false;
}

// Asks the edge to end with a goodbye to its supernode: "stop" to its
// management port, and time to leave its loop; SIGTERM to its group only
// after that, or at once when nothing listens on the port. n2n's SIGTERM
// handler writes a line: landing while the edge writes one of its own, it
// can hang the edge on a lock before its goodbye (seen as a wait on a futex).
// `edge` is the edge's pid when it is the caller's child (else -1), `group`
// its process group, `edge_exit` its pidfd (or -1). Whether it ended.
bool ask_edge_to_end(int management_port, pid_t edge, pid_t group, int edge_exit) {
    if (management_port >= 0) {
        const StopRequest stop(static_cast<std::uint16_t>(management_port));
        if (edge_ends_within(edge, edge_exit, static_cast<int>(goodbye_wait.count()), &stop)) return true;
    }
    if (edge_exit >= 0 && edge_ends_within(edge, edge_exit, 0)) return true;
    ::kill(-group, SIGTERM);
    return edge_ends_within(edge, edge_exit, static_cast<int>(term_wait.count()));
}

// The edge's child: default signal set-up, a process group of its own (so that
// whatever the edge starts can be ended with it), standard output on the pipe.
// The keeper has put the output pipe on 1 and the error pipe on 3.
[[noreturn]] void run_edge(const ChildPlan& plan, pid_t keeper) {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &default_action, nullptr);
    ::setpgid(0, 0);
    // No parent-death signal: an edge whose keeper died is asked to end by
    // Kestrune (or goes with the keeper's PID namespace), not killed unasked.
    if (::getppid() != keeper) ::_exit(127);
    constexpr int report = 3;
    close_descriptors_from(report + 1, plan.fd_limit);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(plan.argv[0], plan.argv.data(), plan.envp.data());
    report_and_exit(report, ChildReport::Exec, errno);
}

// The keeper's descriptors: standard output becomes the output pipe for the
// edge's child, the report channel sits on 3 and the lifeline on 4; everything
// else goes.
void arrange_keeper_descriptors(const ChildPlan& plan) {
    int output = plan.output, report = plan.report, lifeline = plan.lifeline;
    // Out of the way of the targets first, so that no move overwrites another.
    for (int* fd : {&output, &report, &lifeline}) {
        if (*fd > 4) continue;
        const int moved = ::fcntl(*fd, F_DUPFD_CLOEXEC, 5);
        if (moved < 0) report_and_exit(report, ChildReport::RedirectOutput, errno);
        *fd = moved;
    }
    if (!move_descriptor(output, STDOUT_FILENO, false) || !move_descriptor(report, 3, true) ||
        !move_descriptor(lifeline, 4, true))
        report_and_exit(report, ChildReport::RedirectOutput, errno);
    close_descriptors_from(5, plan.fd_limit);
}

// The keeper. Signals stay blocked (as around fork): a Ctrl+C or hang-up meant
// for Kestrune must not end the keeper and orphan the edge; only the lifeline
// and the edge's own end count. In a PID namespace of its own the keeper's
// parent is outside it and unknown there: the lifeline alone tells whether
// Kestrune is still there.
[[noreturn]] void run_keeper(const ChildPlan& plan, bool own_namespace) {
    if (!own_namespace && ::getppid() != plan.parent) ::_exit(127);
    show_keeper_name(plan);
    ::setpgid(0, 0);  // out of Kestrune's process group
    arrange_keeper_descriptors(plan);
    constexpr int report = 3, lifeline = 4;

    const pid_t keeper = ::getpid();
    const pid_t edge = ::_Fork();
    if (edge == 0) run_edge(plan, keeper);
    if (edge < 0) report_and_exit(report, ChildReport::StartEdge, errno);
    ::setpgid(edge, edge);  // also here, so that the group exists before any kill
    // The keeper holds no end of the edge's output.
    ::close(STDOUT_FILENO);
    const int edge_exit = static_cast<int>(::syscall(SYS_pidfd_open, edge, 0));
    report_started(report, edge, edge_exit);
    ::close(report);

    for (;;) {
        pollfd polled[2] = {{lifeline, POLLIN, 0}, {edge_exit, POLLIN, 0}};
        // Without a pidfd (kernels before 5.3) the edge's end is polled for.
        const int ready = ::poll(polled, edge_exit >= 0 ? 2 : 1, edge_exit >= 0 ? -1 : 100);
        if (ready < 0 && errno != EINTR) break;
        if (polled[0].revents != 0) break;  // Kestrune is done with the edge, or gone
        int status = 0;
        if (::waitpid(edge, &status, WNOHANG) == edge) {
            ::kill(-edge, SIGKILL);  // what the edge left behind in its group
            ::_exit(0);
        }
    }
    (void)ask_edge_to_end(plan.management_port, edge, edge, edge_exit);
    ::kill(-edge, SIGKILL);
    ::kill(edge, SIGKILL);  // in case the group was never made
    while (::waitpid(edge, nullptr, 0) < 0 && errno == EINTR) {}
    ::_exit(0);
}

int run_keeper_in_namespace(void* plan) { run_keeper(*static_cast<const ChildPlan*>(plan), true); }

// The keeper's stack when it starts in a PID namespace of its own.
constexpr std::size_t keeper_stack_size = 256 * 1024;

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

int reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return status;
}

// Whether the process behind this (open) pidfd has ended, without waiting.
bool ended(boost::asio::posix::stream_descriptor& pidfd) {
    pollfd readable{pidfd.native_handle(), POLLIN, 0};
    int ready;
    while ((ready = ::poll(&readable, 1, 0)) < 0 && errno == EINTR) {}
    return ready > 0;
}

}  // namespace

struct EdgeProcess::Impl {
    Impl(const boost::asio::any_io_executor& executor, pid_t keeper_pid, Fd lifeline_end)
        : keeper(keeper_pid),
          lifeline(std::move(lifeline_end)),
          keeper_pidfd(executor),
          edge_pidfd(executor),
          term_timer(executor),
          output(executor) {}
    // Only when the exit-wait task did not see the edge's end (a failed
    // launch, or an end past every bound): nothing waits here. The keeper,
    // told by the lifeline, ends the edge on its own bounds; an edge that
    // outlived its keeper is killed.
    ~Impl() {
        if (gone()) return;
        lifeline.reset();
        if (!keeper_reaped && keeper_pidfd.is_open() && ended(keeper_pidfd)) keeper_ended(reap(keeper));
        if (keeper_reaped && !edge_gone) end_edge_group(SIGKILL);
    }

    bool gone() const { return keeper_reaped && edge_gone; }

    // The keeper has been reaped: whether the edge went with it.
    void keeper_ended(int status) {
        keeper_reaped = true;
        // By its own exit it has ended the edge; in a namespace of its own
        // the kernel has, before its end was seen.
        if (WIFEXITED(status) || own_namespace || !edge_pidfd.is_open()) {
            if (!WIFEXITED(status) && !own_namespace) end_edge_group(SIGKILL);
            edge_gone = true;
        } else if (ended(edge_pidfd)) {
            edge_ended();
        }
    }
    void edge_ended() {
        edge_gone = true;
        // What the edge left behind in its group, with no keeper to end it.
        if (edge_group > 0) ::kill(-edge_group, SIGKILL);
    }
    // The edge outlived its keeper: asked as the keeper would have, without
    // blocking the worker: SIGTERM follows the "stop" once goodbye_wait has
    // passed, or at once when the port refused it.
    void start_asking_edge_to_end() {
        const std::optional<StopRequest> stop =
            management_port ? std::optional<StopRequest>(std::in_place, *management_port) : std::nullopt;
        if (!stop || stop->refused()) {
            end_edge_group(SIGTERM);
            return;
        }
        term_timer.expires_after(goodbye_wait);
        term_timer.async_wait([this](boost::system::error_code ec) {
            if (!ec) end_edge_group(SIGTERM);
        });
    }
    // Signals the edge's group while the edge (its leader, whose id the group
    // carries) has not ended; nothing in a namespace of the keeper's own.
    void end_edge_group(int signal) {
        if (edge_group > 0 && edge_pidfd.is_open() && !ended(edge_pidfd)) ::kill(-edge_group, signal);
    }

    pid_t keeper;
    Fd lifeline;                                         // write end: closing it has the keeper end the edge
    boost::asio::posix::stream_descriptor keeper_pidfd;  // readable once the keeper has exited
    boost::asio::posix::stream_descriptor edge_pidfd;    // the edge's, outside a namespace of its own
    boost::asio::steady_timer term_timer;                // SIGTERM after a "stop" to an edge without keeper
    EdgePipe output;
    bool own_namespace = false;
    pid_t edge_group = 0;  // the edge's pid and process group, outside a namespace of its own
    std::optional<std::uint16_t> management_port;
    bool keeper_reaped = false;
    bool edge_gone = false;
};

std::variant<EdgeProcess, LaunchError> EdgeProcess::launch(const boost::asio::any_io_executor& executor,
                                                           const EdgeCommand& command) {
    std::vector<std::string> args{std::string(edge_program)};
    args.insert(args.end(), command.arguments.begin(), command.arguments.end());
    std::vector<std::string> env = edge_environment(command.key);

    Fd output_read, output_write, report_read, report_write, lifeline_read, lifeline_write;
    if (!make_pipe(output_read, output_write) || !make_report_channel(report_read, report_write) ||
        !make_pipe(lifeline_read, lifeline_write))
        return LaunchError{"cannot create a pipe: " + system_reason(errno)};

    // Only for kernels without close_range (before 5.9).
    rlimit limit{};
    const unsigned int fd_limit = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536
                                      ? static_cast<unsigned int>(limit.rlim_cur)
                                      : 65536u;
    char* const command_line = program_invocation_name;
    const ChildPlan plan{pointers(args),     pointers(env),
                         ::getpid(),         output_write.get(),
                         report_write.get(), lifeline_read.get(),
                         fd_limit,           command.management_port ? int{*command.management_port} : -1,
                         command_line,       command_line ? std::strlen(command_line) : 0};
    std::vector<char> keeper_stack(keeper_stack_size);

    // No signal handler of ours may run in the children; the keeper keeps them all blocked.
    sigset_t all, previous;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    // A PID namespace of its own where the system allows it; a plain fork elsewhere.
    bool own_namespace = true;
    pid_t keeper = ::clone(run_keeper_in_namespace, keeper_stack.data() + keeper_stack.size(), CLONE_NEWPID | SIGCHLD,
                           const_cast<ChildPlan*>(&plan));
    if (keeper < 0) {
        own_namespace = false;
        keeper = ::fork();
        if (keeper == 0) run_keeper(plan, false);
    }
    const int fork_error = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (keeper < 0) return LaunchError{"cannot start a process: " + system_reason(fork_error)};

    output_write.reset();
    report_write.reset();
    lifeline_read.reset();
    // Until the channel's end: the edge's pid and pidfd from the keeper, or
    // why the edge could not be started.
    std::optional<ChildReport> failure;
    bool broken = false;
    pid_t edge = 0;
    Fd received_edge_pidfd;
    for (;;) {
        ChildReport report{};
        iovec data{&report, sizeof report};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(report_read.get(), &message, MSG_CMSG_CLOEXEC);
        if (got < 0 && errno == EINTR) continue;
        if (got == 0) break;
        if (got < 0) {
            broken = true;
            break;
        }
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
            received_edge_pidfd.reset(fd);
        }
        if (got != static_cast<ssize_t>(sizeof report)) {
            broken = true;
        } else if (report.kind == ChildReport::EdgeStarted) {
            edge = report.value;
        } else {
            failure = report;
        }
    }
    if (failure || broken || edge == 0) {
        // The edge never started (or the report itself failed); the keeper
        // ends at once, with the edge's child if there was one.
        lifeline_write.reset();
        reap(keeper);
        if (!failure) return LaunchError{"the child process failed before exec"};
        if (failure->kind == ChildReport::StartEdge)
            return LaunchError{"cannot start a process: " + system_reason(failure->value)};
        if (failure->kind == ChildReport::RedirectOutput)
            return LaunchError{"cannot redirect the edge's output: " + system_reason(failure->value)};
        return LaunchError{std::string(edge_program) + ": " + system_reason(failure->value), failure->value,
                           system_reason(failure->value)};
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
    impl->own_namespace = own_namespace;
    impl->management_port = command.management_port;
    boost::system::error_code ec;
    impl->keeper_pidfd.assign(pidfd.get(), ec);
    if (!ec) {
        pidfd.release();
        // In a namespace of its own the edge goes with the keeper: no need to wait for it.
        if (!own_namespace && received_edge_pidfd.get() >= 0) {
            impl->edge_pidfd.assign(received_edge_pidfd.get(), ec);
            if (!ec) {
                received_edge_pidfd.release();
                impl->edge_group = edge;
            }
        }
    }
    if (!ec) {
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
    Impl& impl = *impl_;
    if (!impl.keeper_reaped) {
        co_await impl.keeper_pidfd.async_wait(boost::asio::posix::descriptor_base::wait_read,
                                              boost::asio::redirect_error(boost::asio::use_awaitable, ec));
        if (!ec) impl.keeper_ended(reap(impl.keeper));
        co_return ec;
    }
    // The keeper went first: the edge's own end is waited for here.
    if (!impl.edge_gone) {
        co_await impl.edge_pidfd.async_wait(boost::asio::posix::descriptor_base::wait_read,
                                            boost::asio::redirect_error(boost::asio::use_awaitable, ec));
        if (!ec) impl.edge_ended();
    }
    co_return ec;
}

void EdgeProcess::cancel_wait() {
    boost::system::error_code ignored;
    impl_->keeper_pidfd.cancel(ignored);
    impl_->edge_pidfd.cancel(ignored);
}

bool EdgeProcess::exited() const { return impl_->gone(); }

void EdgeProcess::ask_to_end() {
    if (!impl_->keeper_reaped) {
        impl_->lifeline.reset();  // the keeper asks the edge, then forces
    } else if (!impl_->edge_gone) {
        impl_->start_asking_edge_to_end();
    }
}

void EdgeProcess::force_end() {
    if (!impl_->keeper_reaped) ::kill(impl_->keeper, SIGKILL);
    impl_->end_edge_group(SIGKILL);
}

}  // namespace kestrune_gui::worker_thread
