// The edge's arguments, and how they are quoted on a Windows command line.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "worker_thread/windows_specifics/command_line.hpp"

namespace ws = kestrune_gui::worker_thread::windows_specifics;

namespace {

// How the Microsoft C runtime splits a command line into argv.
std::vector<std::string> parse_windows(std::string_view s) {
    // Serves as the inverse of the quoting under test: the tests build a line, split it here and
    // expect the same arguments back.
    std::vector<std::string> out;
    std::size_t i = 0;
    for (;;) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        // The end is tested after the blanks are skipped, so trailing blanks add no argument,
        // while a quoted empty one ("") is still pushed below.
        if (i == s.size()) return out;
        std::string arg;
        bool quoted = false;
        while (i < s.size() && (quoted || (s[i] != ' ' && s[i] != '\t'))) {
            if (s[i] == '\\') {
                std::size_t n = 0;
                while (i < s.size() && s[i] == '\\') ++n, ++i;
                if (i < s.size() && s[i] == '"') {
                    // Before a quote, two backslashes stand for one, and an odd one left over
                    // makes the quote literal. Three backslashes and a quote give one backslash
                    // and a quote. After an even number the quote is not consumed here; the next
                    // round sees it and switches the quoting.
                    arg.append(n / 2, '\\');
                    if (n % 2) arg += '"', ++i;
                } else {
                    // With no quote behind them, backslashes are plain characters, as in C:\dir\.
                    arg.append(n, '\\');
                }
            } else if (s[i] == '"') {
                // Inside quotes, a doubled quote gives one literal quote and the quoting goes on.
                if (quoted && i + 1 < s.size() && s[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += s[i++];
            }
        }
        out.push_back(arg);
    }
}

TEST(WindowsCommandLine, QuotesOnlyWhatNeedsIt) {
    // A backslash before the closing quote has to be doubled, or it would escape that quote and
    // the argument would run on into the next one.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"harborguild", "harborguild"},
        {"", "\"\""},
        {"harbor guild", "\"harbor guild\""},
        {"tab\there", "\"tab\there\""},
        {"a\"b", "\"a\\\"b\""},
        {"C:\\dir\\", "C:\\dir\\"},              // no quotes needed: backslashes stay literal
        {"C:\\my dir\\", "\"C:\\my dir\\\\\""},  // before the closing quote they are doubled
        {"a\\\"b", "\"a\\\\\\\"b\""},
        {"\\\\server\\share", "\\\\server\\share"},
        {"-d", "-d"},
    };
    for (const auto& [arg, quoted] : cases) EXPECT_EQ(ws::quote_argument(arg), quoted) << arg;
}

TEST(WindowsCommandLine, ParsesBackToTheSameArguments) {
    const std::vector<std::string> args{"-c", "harbor guild", "-l", "sn.example:10090", "-v", "-d", "", "-S"};
    const auto line = ws::command_line(".\\edge", args);
    EXPECT_EQ(line, ".\\edge -c \"harbor guild\" -l sn.example:10090 -v -d \"\" -S");
    auto parsed = parse_windows(line);
    ASSERT_FALSE(parsed.empty());
    EXPECT_EQ(parsed.front(), ".\\edge");
    parsed.erase(parsed.begin());
    EXPECT_EQ(parsed, args);

    // Random arguments made of the characters that matter.
    std::mt19937 random(12345);
    // A line feed is included although it separates nothing in the parser above; it has to come
    // back unchanged. Lengths run from 0 to 7, so empty arguments occur too.
    const std::string alphabet = "ab \t\\\"\n-";
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::string> many(1 + random() % 4);
        for (auto& a : many) {
            const auto length = random() % 8;
            for (unsigned i = 0; i < length; ++i) a += alphabet[random() % alphabet.size()];
        }
        auto back = parse_windows(ws::command_line(".\\edge", many));
        // Drops the program name, which is not among the arguments compared.
        back.erase(back.begin());
        ASSERT_EQ(back, many) << ws::command_line(".\\edge", many);
    }
}

}  // namespace
