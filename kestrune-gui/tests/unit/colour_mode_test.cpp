/*
 * Checks how the colour mode is picked from NO_COLOR, TERM and two facts about the stream, and how
 * the two variables are read from the process environment. The first test passes the environment
 * as plain values, so the variables the binary was started with don't matter. The second changes
 * the real ones and leaves both unset for whatever runs after it in the same process.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "log/console/colour_mode.hpp"

namespace lg = kestrune_gui::log;

namespace {

TEST(ColourMode, ChosenFromEnvironmentAndStreamKind) {
    using M = lg::ColourMode;
    // An unset TERM and an empty one differ: off a console, std::nullopt gives None, while ""
    // counts as any other TERM and gives Ansi.
    struct Case {
        bool no_color;
        std::optional<std::string> term;
        bool console, vt;
        M expected;
    };
    const std::vector<Case> cases{
        // NO_COLOR wins over everything, whatever its value.
        {true, "xterm", true, true, M::None},
        {true, std::nullopt, true, false, M::None},
        // TERM=dumb: no colour even on a console.
        {false, "dumb", true, true, M::None},
        {false, "dumb", false, false, M::None},
        // Any other TERM but cygwin: ANSI, even into a file or pipe.
        {false, "xterm-256color", false, false, M::Ansi},
        {false, "linux", true, false, M::Ansi},
        {false, "", false, false, M::Ansi},
        // No TERM, or cygwin: decided by the stream.
        {false, std::nullopt, true, true, M::Ansi},
        {false, "cygwin", true, true, M::Ansi},
        {false, std::nullopt, true, false, M::ConsoleAttributes},
        {false, "cygwin", true, false, M::ConsoleAttributes},
        {false, std::nullopt, false, false, M::None},
        {false, "cygwin", false, false, M::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lg::choose_colour_mode({c.no_color, c.term}, c.console, c.vt), c.expected)
            << "NO_COLOR=" << c.no_color << " TERM=" << c.term.value_or("<unset>") << " console=" << c.console
            << " vt=" << c.vt;
    }
}

TEST(ColourMode, ReadsEnvironment) {
    ::setenv("NO_COLOR", "", 1);
    ::setenv("TERM", "vt100", 1);
    // NO_COLOR is set but empty here, which still has to count as set.
    auto env = lg::read_colour_environment();
    EXPECT_TRUE(env.no_color);
    EXPECT_EQ(env.term, "vt100");
    ::unsetenv("NO_COLOR");
    ::unsetenv("TERM");
    // The second read must follow the environment as it is now; a result cached from the first
    // would fail here.
    env = lg::read_colour_environment();
    EXPECT_FALSE(env.no_color);
    EXPECT_EQ(env.term, std::nullopt);
}

}  // namespace
