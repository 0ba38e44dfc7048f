#include <cerrno>
#include <filesystem>
#include <system_error>

#include "worker_thread/edge/problems/problem_texts.hpp"

namespace kestrune_gui::worker_thread {

namespace {

// The path as one word for a POSIX shell.
std::string shell_word(const std::string& path) {
    const bool plain = !path.empty() && path.find_first_not_of(
                                            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                            "0123456789/._-+,:@%") == std::string::npos;
    if (plain) return path;
    std::string word = "'";
    for (const char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

}  // namespace

EdgeLocation edge_location() {
    std::error_code ec;
    const auto cwd = std::filesystem::current_path(ec);
    const std::string folder = ec || cwd.empty() ? std::string(".") : cwd.string();
    const std::string program = folder == "/" ? "/edge" : folder + "/edge";
    return {folder, program, "edge", shell_word(program)};
}

EdgeProblem launch_problem(const LaunchError& error, const EdgeLocation& where) {
    using Kind = EdgeProblem::Kind;
    switch (error.system_error) {
        case ENOENT:
        case ENOTDIR:
            return {Kind::NoProgram, "No edge program: Kestrune looked for " + where.file_name + " in " + where.folder +
                                         " (" + error.system_reason + "). Put n2n's edge there, then press Start."};
        case EACCES:
        case EPERM:
            return {Kind::NotExecutable, "Kestrune may not run " + where.program + " (" + error.system_reason +
                                             "). Make it executable: chmod +x " + where.program_for_shell +
                                             ", then press Start."};
        case ENOEXEC:
        case ELIBBAD:
            return {Kind::NotForThisSystem, where.program + " is not a program for this system (" +
                                                error.system_reason +
                                                "). Put n2n's edge built for this computer there, then press Start."};
        default: return {Kind::LaunchFailed, "The edge could not be started: " + error.reason + "."};
    }
}

}  // namespace kestrune_gui::worker_thread
