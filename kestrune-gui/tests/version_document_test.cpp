/*
 * Feeds whole document bodies to wt::read_version_document and checks the optional it returns:
 * filled with the decoded version string, or empty when the document is refused. One table pairs
 * bodies with results, from plain objects and one-string arrays to malformed JSON. A second test
 * builds a version far longer than any in the table and compares it to the last byte. The tests
 * share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "worker_thread/version_document.hpp"

namespace wt = kestrune_gui::worker_thread;
using namespace std::string_literals;

namespace {

// An empty version string and a refusal are different results: {"version":""} must give "", while
// {} must give nullopt. The body is a std::string so that it can carry a NUL byte.
struct Case {
    std::string body;
    std::optional<std::string> version;  // nullopt: the document is refused
};

TEST(VersionDocument, ReadsAsATable) {
    const Case cases[] = {
        // Accepted.
        {R"({"version":"1.2.3"})", "1.2.3"},
        {" \t\r\n{ \"version\" : \"2.0\" }\r\n ", "2.0"},
        {R"({"a":1,"version":"3","b":{"version":5,"c":[1,{"x":null}]},"d":[true,false],"e":"s","f":-1.5e3})", "3"},
        {R"({"notes":"x","version":"9","big":18446744073709551615})", "9"},
        {R"({"version":"a\"b\\c\/\u00e9\ud83d\udce2\n"})", "a\"b\\c/\u00e9\U0001F4E2\n"},
        {R"({"versio\u006e":"7"})", "7"},
        {R"({"version":""})", ""},
        {R"({"version":"  1.0 beta "})", "  1.0 beta "},
        {R"(["4.5"])", "4.5"},
        {" [ \"x\" ] ", "x"},
        // A missing member or a member of another type.
        {R"({})", std::nullopt},
        {R"({"Version":"1"})", std::nullopt},
        {R"({"other":{"version":"1"}})", std::nullopt},
        {R"({"version":1})", std::nullopt},
        {R"({"version":1.5})", std::nullopt},
        {R"({"version":null})", std::nullopt},
        {R"({"version":true})", std::nullopt},
        {R"({"version":["1"]})", std::nullopt},
        {R"({"version":{"v":"1"}})", std::nullopt},
        // Repeated, also when spelt with an escape.
        {R"({"version":"1","version":"2"})", std::nullopt},
        {R"({"version":"1","x":0,"version":"1"})", std::nullopt},
        {R"({"version":"1","vers\u0069on":"2"})", std::nullopt},
        // Arrays of another length or element type.
        {R"([])", std::nullopt},
        {R"(["1","2"])", std::nullopt},
        {R"([1])", std::nullopt},
        {R"([null])", std::nullopt},
        {R"([["1"]])", std::nullopt},
        {R"([{"version":"1"}])", std::nullopt},
        // Another root.
        {R"("1.2.3")", std::nullopt},
        {R"(1)", std::nullopt},
        {R"(null)", std::nullopt},
        // Trailing content.
        {R"({"version":"1"} x)", std::nullopt},
        {R"({"version":"1"}{})", std::nullopt},
        {R"(["1"],)", std::nullopt},
        {"{\"version\":\"1\"}\0"s, std::nullopt},
        // A byte order mark is not whitespace.
        {"\xEF\xBB\xBF{\"version\":\"1\"}", std::nullopt},
        // Not JSON.
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"<html><body>404 Not Found</body></html>", std::nullopt},
        {R"({"version":"1")", std::nullopt},
        {R"({version:"1"})", std::nullopt},
        {R"({"version":'1'})", std::nullopt},
        {R"({"version":"1",})", std::nullopt},
        {R"({"version":"1"} // note)", std::nullopt},
        {"{\"version\":\"a\nb\"}", std::nullopt},
        {"{\"version\":\"\xff\"}", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto info = wt::read_version_document(c.body);
        if (c.version) {
            // ASSERT rather than EXPECT, because the next line reads through info and must not run
            // on an empty optional.
            ASSERT_TRUE(info.has_value());
            EXPECT_EQ(info->version, *c.version);
        } else {
            // The streamed info->version is evaluated only when the check fails, which is exactly
            // when info holds a value.
            EXPECT_FALSE(info.has_value()) << info->version;
        }
    }
}

// A long version split by the parser into several parts arrives whole.
TEST(VersionDocument, LongVersionArrivesWhole) {
    std::string version;
    // The doubled backslash puts a JSON escape in the body, not the letter itself. The version is
    // 53,890 characters long in the body (5,000 times 7, plus 18,890 digits), and the running
    // number makes a lost, repeated or swapped part show up in the comparison.
    for (int i = 0; i < 5000; ++i) version += "v\\u00e9" + std::to_string(i);
    const auto info = wt::read_version_document("{\"version\":\"" + version + "\"}");
    ASSERT_TRUE(info.has_value());
    std::string expected;
    for (int i = 0; i < 5000; ++i) expected += "v\u00e9" + std::to_string(i);
    EXPECT_EQ(info->version, expected);
}

}  // namespace
