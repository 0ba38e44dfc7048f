// The edge's output as lines: splitting (whatever the read chunks) and UTF-8 repair.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/utf8.hpp"
#include "worker_thread/edge/line_splitter.hpp"

namespace wt = kestrune_gui::worker_thread;
using Lines = std::vector<std::string>;

namespace {

Lines split(std::string_view output, std::size_t chunk, std::size_t max_line = wt::LineSplitter::default_max_line) {
    wt::LineSplitter splitter(max_line);
    Lines lines;
    for (std::size_t i = 0; i < output.size(); i += chunk) splitter.feed(output.substr(i, chunk), lines);
    splitter.finish(lines);
    return lines;
}

struct SplitCase {
    std::string output;
    Lines lines;
};

// Each case must give the same lines however the reads cut the output.
TEST(LineSplitter, SplitsAtLfWhateverTheChunks) {
    const std::vector<SplitCase> cases = {
        {"a\r\nb\n\nc", {"a", "b", "", "c"}},
        {"", {}},
        {"\n", {""}},
        {"\n\n", {"", ""}},
        {"only", {"only"}},
        {"x\n", {"x"}},
        {"a\rb\n", {"a\rb"}},  // a lone CR stays
        {"a\r\r\n", {"a\r"}},  // only the CR right before LF goes
        {"\r\n\r\n", {"", ""}},
        {"end\r", {"end\r"}},  // no LF follows: the CR is kept
        {"\r", {"\r"}},
        {"\ra\r\n", {"\ra"}},
        {"a\n\rb", {"a", "\rb"}},
    };
    for (const auto& c : cases) {
        for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{8192}}) {
            EXPECT_EQ(split(c.output, chunk), c.lines) << "output \"" << c.output << "\" in chunks of " << chunk;
        }
    }
}

TEST(LineSplitter, LinesLongerThanOneRead) {
    const std::string long_line(12000, 'x');
    EXPECT_EQ(split(long_line + "\r\n" + "y\n", 8192), (Lines{long_line, "y"}));
    EXPECT_EQ(split(long_line, 8192), Lines{long_line});
}

// Longer than the limit: pieces of at most the limit, never an extra empty line.
TEST(LineSplitter, OverlongLinesComeInBoundedPieces) {
    for (std::size_t chunk : {std::size_t{1}, std::size_t{5}, std::size_t{100}}) {
        EXPECT_EQ(split("12345678\n", chunk, 8), Lines{"12345678"});
        EXPECT_EQ(split("12345678\r\n", chunk, 8), Lines{"12345678"});
        EXPECT_EQ(split("123456789\n", chunk, 8), (Lines{"12345678", "9"}));
        EXPECT_EQ(split("1234567812345678\nz", chunk, 8), (Lines{"12345678", "12345678", "z"}));
        EXPECT_EQ(split("12345678\rx\n", chunk, 8), (Lines{"12345678", "\rx"}));
        // A UTF-8 sequence across the limit moves whole into the next piece.
        EXPECT_EQ(split("123456\xE2\x82\xAC"
                        "ab\n",
                        chunk, 8),
                  (Lines{"123456",
                         "\xE2\x82\xAC"
                         "ab"}));
        EXPECT_EQ(split("1234567\xF0\x9F\x93\xA2\n", chunk, 8), (Lines{"1234567", "\xF0\x9F\x93\xA2"}));
    }
    // The real limit: 16 KiB.
    const std::string most(wt::LineSplitter::default_max_line, 'm');
    EXPECT_EQ(most.size(), 16384u);
    EXPECT_EQ(split(most + "\n", 8192), Lines{most});
    EXPECT_EQ(split(most + "tail\n", 8192), (Lines{most, "tail"}));
}

TEST(Utf8Repair, EachBadSequenceBecomesOneReplacement) {
    const std::string r = "\xEF\xBF\xBD";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain ascii", "plain ascii"},
        {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xA2", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xA2"},
        {"a\xFF"
         "b",
         "a" + r + "b"},
        {"\x80\x80", r + r},                  // stray continuation bytes
        {"\xC0\xAF", r + r},                  // overlong form
        {"\xE2\x82", r},                      // cut short at the end
        {"\xE2\x82x", r + "x"},               // cut short inside
        {"\xED\xA0\x80", r + r + r},          // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
        {"\xF0\x9F\x93", r},
        {"\xF8\x88\x80\x80\x80", r + r + r + r + r},
        {std::string("nul\0ok", 6), std::string("nul\0ok", 6)},
        // Bad bytes before, inside and after runs of eight or more ASCII bytes.
        {"12345678\xFF", "12345678" + r},
        {"1234567\xFF"
         "abcdefgh",
         "1234567" + r + "abcdefgh"},
        {"\xFF"
         "abcdefghijklmnop",
         r + "abcdefghijklmnop"},
        {"abcdefghijklmnop\xC3\xA9qrstuvwxyz012345\xE2\x82", "abcdefghijklmnop\xC3\xA9qrstuvwxyz012345" + r},
        {"abcdefghijklmnop\x7F", "abcdefghijklmnop\x7F"},
    };
    for (const auto& [in, out] : cases) {
        std::string text = in;
        EXPECT_EQ(kestrune_gui::repair_utf8(text), in != out) << in;
        EXPECT_EQ(text, out) << in;
    }
}

// A cut at the whole prefix keeps every character whole: a sequence begun and
// not finished goes, anything else stays (the repair deals with bad bytes).
TEST(Utf8WholePrefix, DropsOnlyASequenceLeftUnfinished) {
    const struct {
        std::string text;
        std::size_t whole;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"ab\xC3", 2},      // two-byte sequence, lead only
        {"ab\xC3\xA9", 4},  // finished
        {"a\xE2\x82", 1},   // three bytes, two given
        {"a\xE2\x82\xAC", 4},
        {"\xF0\x9F\x93", 0},  // four bytes, three given, nothing before
        {"x\xF0\x9F\x93\xA2", 5},
        {"\xC3\xA9\xA9", 3},        // a stray continuation byte: the repair's
        {"ab\x80\x80\x80\x80", 6},  // more continuation bytes than a sequence holds
        {"ab\xFF", 2},              // a byte no sequence starts with, at the end
    };
    for (const auto& c : cases) EXPECT_EQ(kestrune_gui::utf8_whole_prefix(c.text), c.whole) << c.text;
}

}  // namespace
