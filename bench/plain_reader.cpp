/*
 * Starts a child program with its output on a pipe and counts the lines and bytes that arrive.
 * Each read goes through a splitter, which carries an unfinished line over to the next read. The
 * total is complete only after the splitter is finished at end of input, and the child is reaped
 * before returning.
 */
#include "plain_reader.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace kestrune_bench {

namespace {

// Lines as a program that keeps nothing would take them: each one a string
// of its own, used and dropped.
class Splitter {
public:
    void feed(std::string_view bytes, std::vector<std::string>& lines) {
        while (!bytes.empty()) {
            const void* lf = std::memchr(bytes.data(), '\n', bytes.size());
            if (!lf) {
                partial_.append(bytes);
                return;
            }
            const auto n = static_cast<std::size_t>(static_cast<const char*>(lf) - bytes.data());
            // With "ab" held over and "c\nd" arriving, this gives "abc" and "d" is held next. The
            // conditional yields a copy, so clearing partial_ leaves line intact.
            std::string line = partial_.empty() ? std::string(bytes.substr(0, n)) : partial_.append(bytes.substr(0, n));
            partial_.clear();
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(std::move(line));
            bytes.remove_prefix(n + 1);
        }
    }
    void finish(std::vector<std::string>& lines) {
        // Output that ends without LF still counts its last line.
        if (!partial_.empty()) lines.push_back(std::move(partial_));
        partial_.clear();
    }

private:
    std::string partial_;
};

}  // namespace

std::optional<PlainRead> read_edge_plainly(std::size_t buffer_size) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate on standard output does not inherit O_CLOEXEC, so it survives the exec while
    // both original pipe ends close in the child.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    char program[] = "./edge";
    char* argv[] = {program, nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The parent's write end is closed by now; if it stayed open, read would never report end of
    // file.
    if (spawned != 0) {
        ::close(fds[0]);
        return std::nullopt;
    }

    PlainRead got;
    std::vector<char> buffer(buffer_size);
    std::vector<std::string> lines;
    Splitter splitter;
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got.bytes += static_cast<std::size_t>(n);
        splitter.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)), lines);
        got.lines += lines.size();
        // Emptied after each read, so the next addition counts new lines only.
        lines.clear();
    }
    splitter.finish(lines);
    got.lines += lines.size();
    ::close(fds[0]);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
    return got;
}

}  // namespace kestrune_bench
