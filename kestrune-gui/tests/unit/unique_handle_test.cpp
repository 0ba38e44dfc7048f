// The owner of descriptors: each one is closed once, by its last owner, and
// nothing it does not hold is closed.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <utility>

#include "platform/fd.hpp"

namespace {

using kestrune_gui::platform::Fd;

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(Fd, ClosesWhatItOwnsOnceAndNothingElse) {
    int first[2], second[2];
    ASSERT_EQ(::pipe(first), 0);
    ASSERT_EQ(::pipe(second), 0);
    {
        Fd a(first[0]);
        Fd b(std::move(a));  // the new owner holds it; the old one holds nothing
        EXPECT_FALSE(a);     // NOLINT(bugprone-use-after-move): the moved-from state is under test
        EXPECT_TRUE(b);
    }
    EXPECT_FALSE(is_open(first[0]));

    Fd w(first[1]);
    const int raw = w.release();  // given up: closing is the caller's again
    w.reset();
    EXPECT_TRUE(is_open(raw));

    Fd again(raw);
    again.reset(second[0]);  // the old descriptor goes, the new one stays
    EXPECT_FALSE(is_open(raw));
    EXPECT_TRUE(is_open(second[0]));
    again = Fd(second[1]);  // so does assignment
    EXPECT_FALSE(is_open(second[0]));
    EXPECT_TRUE(is_open(second[1]));
    again = Fd(-1);
    EXPECT_FALSE(again);
    EXPECT_FALSE(is_open(second[1]));
}

}  // namespace
