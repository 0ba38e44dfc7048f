// The Windows command line built for the edge parses back to the program and
// the arguments it was built from, read by the rules Microsoft documents for
// the C runtime and CommandLineToArgvW ("Parsing C++ command-line arguments").
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "worker_thread/windows_specifics/command_line.hpp"

using kestrune_fuzz::check;
namespace ws = kestrune_gui::worker_thread::windows_specifics;

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A command line split as Windows' C runtime splits it:
// - arguments are separated by spaces or tabs;
// - the program name ends at the first blank outside double quotes; its
//   quotes are dropped and nothing in it is an escape;
// - in later arguments a double quote starts or ends a quoted part, where
//   blanks belong to the argument, and two double quotes inside a quoted part
//   are one literal double quote;
// - backslashes are literal unless a double quote follows them: then each pair
//   gives one backslash, and an odd one left makes the quote a literal one;
// - a command line that ends inside quotes ends its last argument there.
std::vector<std::string> split_command_line(std::string_view line) {
    std::vector<std::string> argv(1);
    std::size_t i = 0;
    for (bool quoted = false; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (!quoted && is_blank(line[i]))
            break;
        else
            argv[0] += line[i];
    }
    for (;;) {
        while (i < line.size() && is_blank(line[i])) ++i;
        if (i == line.size()) break;
        std::string argument;
        bool quoted = false;
        while (i < line.size() && (quoted || !is_blank(line[i]))) {
            if (line[i] == '\\') {
                std::size_t run = 0;
                while (i < line.size() && line[i] == '\\') ++run, ++i;
                if (i < line.size() && line[i] == '"') {
                    argument.append(run / 2, '\\');
                    if (run % 2 == 1) {
                        argument += '"';
                        ++i;
                    }
                } else {
                    argument.append(run, '\\');
                }
            } else if (line[i] == '"') {
                if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    argument += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                argument += line[i++];
            }
        }
        argv.push_back(std::move(argument));
    }
    return argv;
}

// Text without NUL: a command line is a C string.
std::string text_from(FuzzedDataProvider& in, std::size_t max_length) {
    std::string text = in.ConsumeRandomLengthString(max_length);
    for (char& c : text)
        if (c == '\0') c = '\\';
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // A program path: not empty, no double quote (a file name cannot hold one).
    std::string program = text_from(in, 40);
    for (char& c : program)
        if (c == '"') c = '_';
    if (program.empty()) program = "edge.exe";
    std::vector<std::string> arguments;
    const std::size_t count = in.ConsumeIntegralInRange<std::size_t>(0, 12);
    for (std::size_t i = 0; i < count; ++i) arguments.push_back(text_from(in, 40));

    std::vector<std::string> expected{program};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    check(split_command_line(ws::command_line(program, arguments)) == expected,
          "the command line parses back to its program and arguments");
    for (const auto& argument : arguments)
        check(split_command_line("x " + ws::quote_argument(argument)) == std::vector<std::string>{"x", argument},
              "each quoted argument parses back to itself");
    return 0;
}
