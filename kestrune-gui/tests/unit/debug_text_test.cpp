/*
 * Compares the text that the commands to the worker give for debugging with exact strings. A
 * command without fields gives just its name; StartN2N spells out its ConnectionSettings field by
 * field, with a fixed mask in place of the key. The last test checks debug_quote by itself, whose
 * escapes are those seen in the quoted fields.
 */
#include <gtest/gtest.h>

#include <vector>

#include "settings/debug_quote.hpp"
#include "messages/to_worker.hpp"

namespace {

using kestrune_gui::settings::ConnectionSettings;
using kestrune_gui::worker_thread::debug_text;
using kestrune_gui::worker_thread::ToWorker;

TEST(DebugText, CommandsWithoutFieldsAreTheirName) {
    EXPECT_EQ(debug_text(ToWorker::StopN2N{}), "StopN2N");
    EXPECT_EQ(debug_text(ToWorker::FetchUpdateInfo{}), "FetchUpdateInfo");
    EXPECT_EQ(debug_text(ToWorker::Shutdown{}), "Shutdown");
}

TEST(DebugText, StartShowsEverySettingButTheKey) {
    const ConnectionSettings s{"sn.example.net:10090", "harborguild", "mudorqtel", false, ""};
    EXPECT_EQ(debug_text(ToWorker::StartN2N{s}),
              "StartN2N { settings: ConnectionSettings { supernode: \"sn.example.net:10090\", channel: "
              "\"harborguild\", key: <redacted>, direct_to_supernode: false, device: \"\" } }");
}

TEST(DebugText, MaskIsTheSameWhateverTheKey) {
    const std::string expected_tail = "key: <redacted>, direct_to_supernode: true, device: \"tap0\" } }";
    // An empty key and one of 300 characters must give the same mask, so the text tells neither
    // the length of a key nor whether one is set.
    for (const std::string& key :
         std::vector<std::string>{"", "k", "mudorqtel", std::string(300, 'x'), "has \"quotes\" and \\"}) {
        const auto text = debug_text(ToWorker::StartN2N{ConnectionSettings{"h:1", "c", key, true, "tap0"}});
        EXPECT_TRUE(text.ends_with(expected_tail)) << text;
        // Keys of up to three characters are left out of the search: the empty string is found in
        // any text, and "k" is found in the word "key".
        if (key.size() > 3) {
            EXPECT_EQ(text.find(key), std::string::npos) << text;
        }
    }
}

TEST(DebugText, QuotingEscapesQuotesBackslashesAndControls) {
    struct Case {
        std::string in, out;
    };
    for (const auto& c : std::vector<Case>{
             {"plain", "\"plain\""},
             {"a \"b\"", "\"a \\\"b\\\"\""},
             {"C:\\edge", "\"C:\\\\edge\""},
             {"l1\nl2\r\t", "\"l1\\nl2\\r\\t\""},
             {std::string("n\0l", 3), "\"n\\0l\""},
             {"\x1b[31m\x7f", "\"\\u{1b}[31m\\u{7f}\""},
             {"gr\xc3\xbc\xc3\x9f \xf0\x9f\x93\xa2", "\"gr\xc3\xbc\xc3\x9f \xf0\x9f\x93\xa2\""},
         }) {
        EXPECT_EQ(kestrune_gui::settings::debug_quote(c.in), c.out);
    }
}

}  // namespace
