/*
 * Names the place where Kestrune looks for edge.exe on Windows, and turns the system error of a
 * failed launch into a problem with advice. Paths are converted from wide text to UTF-8 before
 * they enter a message. The error code alone picks the kind; only when the program was not found
 * is the disk looked at again, to see whether the edge lies beside Kestrune instead of in the
 * working folder.
 */
#include "worker_thread/edge/problems/problem_texts.hpp"

// After Asio (in the process layer's header), which wants winsock2.h first.
#include <windows.h>

#include <filesystem>
#include <system_error>

#include "platform/windows_text.hpp"
#include "worker_thread/edge/problems/program_place.hpp"

namespace kestrune_gui::worker_thread {

namespace {

// The system's texts end with a full stop; ours follow in brackets.
std::string without_full_stop(std::string text) {
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
    // "Access is denied. " comes back as "Access is denied", so that the closing bracket and our
    // own full stop can follow it.
    return text;
}

// What to do when the working folder has no edge.exe but the program's own
// folder has one: Kestrune runs .\edge.exe from the folder it was started in.
std::string start_beside_edge(const EdgeLocation& where) {
    const auto program = running_program_place();
    // An empty result means there is no such hint to give; launch_problem then falls back to its
    // general advice.
    if (!program) return {};
    std::error_code ec;
    // With the error code given, a folder that cannot be looked into does not throw: it counts as
    // having no edge.
    if (!std::filesystem::is_regular_file(program->folder / where.file_name, ec)) return {};
    const std::string folder = platform::to_utf8(program->folder.wstring());
    const std::string name = platform::to_utf8(program->file_name.wstring());
    // The text opens with a space because it is appended straight to the sentence that says where
    // Kestrune looked.
    return " " + where.file_name + " is beside " + name + ", in " + folder + ", but Kestrune uses the " +
           where.file_name + " of the folder it is started in. Close Kestrune and start it in " + folder +
           " (double-click " + name + " there, or set its shortcut's \"Start in\" to that folder), then press Start.";
}

}  // namespace

EdgeLocation edge_location() {
    std::error_code ec;
    const auto path = std::filesystem::current_path(ec);
    const std::string folder = ec || path.empty() ? std::string(".") : platform::to_utf8(path.wstring());
    // A drive's root already ends in a backslash: "C:\" gives "C:\edge.exe", while "C:\n2n" gives
    // "C:\n2n\edge.exe".
    const std::string program = folder.ends_with('\\') ? folder + "edge.exe" : folder + "\\edge.exe";
    // Quotes are always put around the path, so spaces do not split it; a Windows file name cannot
    // itself hold a double quote, so none needs escaping.
    return {folder, program, "edge.exe", "\"" + program + "\""};
}

EdgeProblem launch_problem(const LaunchError& error, const EdgeLocation& where) {
    using Kind = EdgeProblem::Kind;
    const std::string reason = without_full_stop(error.system_reason);
    switch (error.system_error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: {
            const std::string looked = "No edge program: Kestrune looked for " + where.file_name + " in " +
                                       where.folder + " (" + reason + ").";
            // The hint replaces the usual advice and is not added to it: the user already has an
            // edge.exe and needs to start Kestrune elsewhere, not to fetch another.
            const std::string beside = start_beside_edge(where);
            return {Kind::NoProgram,
                    looked + (beside.empty() ? " Put n2n's edge.exe there, then press Start." : beside)};
        }
        case ERROR_ACCESS_DENIED:
            return {Kind::NotExecutable, "Kestrune may not run " + where.program + " (" + reason +
                                             "). Check that you may run it and that it is not blocked (its "
                                             "Properties, Unblock), then press Start."};
        case ERROR_BAD_EXE_FORMAT:
        case ERROR_EXE_MACHINE_TYPE_MISMATCH:
        case ERROR_BAD_FORMAT:
            return {Kind::NotForThisSystem, where.program + " is not a program for this system (" + reason +
                                                "). Put n2n's edge.exe built for 64-bit Windows there, then press "
                                                "Start."};
        default: return {Kind::LaunchFailed, "The edge could not be started: " + error.reason + "."};
    }
}

}  // namespace kestrune_gui::worker_thread
