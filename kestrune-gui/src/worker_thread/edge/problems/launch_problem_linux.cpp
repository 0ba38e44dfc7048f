/*
 * Names the place where Kestrune looks for the edge on Linux, and turns a failed launch into a
 * problem with advice the user can follow. The location comes first: its folder, full path and
 * shell form are worked into the texts. The launch's errno picks the kind of problem, but one
 * errno can have several causes, so for four of them the program file itself is inspected before
 * the text is chosen. Nothing is kept between calls.
 */
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "worker_thread/edge/problems/problem_texts.hpp"
#include "worker_thread/edge/problems/program_file.hpp"

namespace kestrune_gui::worker_thread {

namespace {

// The path as one word for a POSIX shell.
std::string shell_word(const std::string& path) {
    // An allow list: a space, a quote, "$", "~" or a byte outside ASCII sends the path to the
    // quoting below. An empty path counts as not plain, so it becomes '' and still stands as one
    // word.
    const bool plain = !path.empty() && path.find_first_not_of(
                                            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                            "0123456789/._-+,:@%") == std::string::npos;
    if (plain) return path;
    std::string word = "'";
    // Nothing can be escaped inside single quotes, so each quote in the path closes the word, adds
    // an escaped quote and opens it again: /home/o'neil/edge becomes '/home/o'\''neil/edge'.
    for (const char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

constexpr const char* put_edge = "Put n2n's edge built for this computer there, then press Start.";

// The program is there, but the system found nothing to run it with.
EdgeProblem runner_missing(const ProgramFile& file, const EdgeLocation& where, const LaunchError& error) {
    using Kind = EdgeProblem::Kind;
    const std::string cannot = where.program + " cannot be run: ";
    // Must come before the next test, which also holds for such a script but would only say that
    // the runner is missing, though a program of that name may well be there.
    if (file.form == ProgramFile::Form::Script && file.runner_ends_in_cr)
        return {Kind::LoaderMissing, cannot + "its first line (#!" + file.runner +
                                         ") ends in a Windows line end, so the system looks for a program named " +
                                         file.runner +
                                         " and a carriage return. Save it with Unix line ends, or put n2n's edge "
                                         "built for this computer there, then press Start."};
    if (file.form == ProgramFile::Form::Script && !file.runner.empty())
        return {Kind::LoaderMissing, cannot + "its first line (#!" + file.runner + ") names the program " +
                                         file.runner + ", which is not on this computer. " + put_edge};
    if (file.form == ProgramFile::Form::Elf && !file.runner.empty())
        return {Kind::LoaderMissing, cannot + "the loader it needs, " + file.runner +
                                         ", is not on this computer (it is built for another system: 32-bit, or "
                                         "musl). " +
                                         put_edge};
    // Reached when the inspection gave no runner to name, so only the system's own reason is told.
    return {Kind::LoaderMissing,
            cannot + "a program it needs to start is missing (" + error.system_reason + "). " + put_edge};
}

}  // namespace

EdgeLocation edge_location() {
    std::error_code ec;
    const auto cwd = std::filesystem::current_path(ec);
    // When the working directory cannot be read, for instance because it was deleted, "." stands
    // in and the program becomes "./edge".
    const std::string folder = ec || cwd.empty() ? std::string(".") : cwd.string();
    // The root already ends in a slash: "/" gives "/edge", not "//edge".
    const std::string program = folder == "/" ? "/edge" : folder + "/edge";
    return {folder, program, "edge", shell_word(program)};
}

EdgeProblem launch_problem(const LaunchError& error, const EdgeLocation& where) {
    using Kind = EdgeProblem::Kind;
    // What the system said of a file that is there is looked at in the file.
    const bool refused = error.system_error == ENOENT || error.system_error == ENOTDIR ||
                         error.system_error == EACCES || error.system_error == EPERM;
    // For other errors the file is not looked at and stays a default ProgramFile, which no branch
    // for those errors reads.
    const auto file = refused ? inspect_program_file(where.program) : ProgramFile{};
    // Goes before the switch, whose advice for the same two errors is chmod +x: that changes
    // nothing on a noexec mount.
    if ((error.system_error == EACCES || error.system_error == EPERM) && file.on_noexec_mount)
        return {Kind::NoExecMount, "Kestrune may not run " + where.program + ": the file system of " + where.folder +
                                       " does not allow running programs (it is mounted noexec). Start Kestrune in a "
                                       "folder on another file system, with n2n's edge in it."};
    switch (error.system_error) {
        case ENOENT:
        case ENOTDIR:
            // Linux also reports ENOENT when the file exists but its script interpreter or ELF
            // loader does not. A file that is there therefore goes to runner_missing; "put the
            // edge there" would puzzle a user who sees it in the folder.
            if (error.system_error == ENOENT && file.form != ProgramFile::Form::Missing)
                return runner_missing(file, where, error);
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
