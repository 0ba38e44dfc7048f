// Ending the process at once on Windows: the status is kept and no exit
// handler runs (another thread may still hold the locks they would take).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "main/process.hpp"

namespace {

TEST(WindowsProcess, EndProcessNowKeepsTheStatusAndSkipsExitHandlers) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int status : {0, 101}) {
        EXPECT_EXIT(
            {
                kestrune_gui::prepare_process();
                std::atexit([] { std::fputs("exit handler ran\n", stderr); });
                std::fputs("before\n", stderr);
                std::fflush(stderr);
                kestrune_gui::end_process_now(status);
            },
            ::testing::ExitedWithCode(status), "^before\n$");
    }
}

}  // namespace
