/*
 * Joins a program and its arguments into the single string that Windows expects. Backslashes are
 * counted and held back until the next character shows whether they stand before a quote, which
 * decides how many to write.
 */
#include "worker_thread/windows_specifics/command_line.hpp"

namespace kestrune_gui::worker_thread::windows_specifics {

std::string quote_argument(std::string_view argument) {
    // An empty argument must become "" or it would vanish. Backslashes alone need no quoting.
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos)
        return std::string(argument);
    std::string out = "\"";
    std::size_t backslashes = 0;
    // One backslash before a quote comes out as three and the quote (2 * 1 + 1); before a letter
    // it stays one.
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a quote follows them.
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    // Before the closing quote every backslash is doubled.
    out.append(2 * backslashes, '\\');
    out += '"';
    return out;
}

std::string command_line(std::string_view program, const std::vector<std::string>& arguments) {
    std::string out = program.find_first_of(" \t") == std::string_view::npos ? std::string(program)
                                                                             : "\"" + std::string(program) + "\"";
    for (const auto& argument : arguments) {
        out += ' ';
        out += quote_argument(argument);
    }
    return out;
}

}  // namespace kestrune_gui::worker_thread::windows_specifics
