/*
 * Checks which texts are accepted as a version document and which version is read from them. A
 * document is either an object whose own "version" member is a string and appears once, or an
 * array of exactly one string; anything else gives no value. A table runs short documents through
 * the reader, and two further tests use strings of tens of thousands of bytes, where pieces could
 * get lost or mixed up. The calls share no state, so the order of cases does not matter.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "worker_thread/update_check/version_document.hpp"

namespace wt = kestrune_gui::worker_thread;
using namespace std::string_literals;

namespace {

// A document and the version expected from it. An empty version is not the same as a refusal:
// {"version":""} is accepted and gives an empty string.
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
        {R"(["a\nb\u00e9"])", "a\nb\u00e9"},
        // Other members' strings with escapes stay out of the version: before
        // it, after it, nested, and with \u escapes.
        {R"({"version":"1.2.0","url":"https:\/\/kestrune.net\/dl"})", "1.2.0"},
        {R"({"notes":"fix\nmore","version":"2.4.0"})", "2.4.0"},
        {R"({"a":"x\ty","version":"3","b":"\"q\"\\"})", "3"},
        {R"({"n":"\\","version":"1\u002e0","m":"\/"})", "1.0"},
        {R"({"versio\u006e":"1\u002e2","versio":"\n"})", "1.2"},
        {R"({"meta":{"note":"a\nb","list":["\u00e9","x\/y",{"k":"\"v\""}]},"version":"5"})", "5"},
        {R"({"version":"6","meta":{"k":"\"v\"","version":"\n7"}})", "6"},
        {R"({"title":"\u00e9t\u00e9 \ud83d\udce2","version":"7.1","tail":"\u0000"})", "7.1"},
        {R"({"url":"a\/b","version":"8","url2":"c\/d"})", "8"},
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
        {R"({"url":"a\/b"})", std::nullopt},
        {R"({"url":"a\/b","version":1})", std::nullopt},
        {R"({"meta":{"version":"a\nb"}})", std::nullopt},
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
        // Tests whether a version is expected at all, not whether it is empty.
        if (c.version) {
            ASSERT_TRUE(info.has_value());
            EXPECT_EQ(info->version, *c.version);
        } else {
            // The version is read for the message only when the check fails, and then there is one
            // to read.
            EXPECT_FALSE(info.has_value()) << info->version;
        }
    }
}

// A long version split by the parser into several parts arrives whole.
TEST(VersionDocument, LongVersionArrivesWhole) {
    std::string version;
    for (int i = 0; i < 5000; ++i) version += "v\\u00e9" + std::to_string(i);
    const auto info = wt::read_version_document("{\"version\":\"" + version + "\"}");
    ASSERT_TRUE(info.has_value());
    std::string expected;
    for (int i = 0; i < 5000; ++i) expected += "v\u00e9" + std::to_string(i);
    EXPECT_EQ(info->version, expected);
}

// So does a long string of another member, and none of it joins the version.
TEST(VersionDocument, LongOtherMembersStayOut) {
    std::string notes;
    for (int i = 0; i < 5000; ++i) notes += "n\\n" + std::to_string(i);
    // Tries the long member both before and after the version, since leftover text could end up at
    // either end of it.
    for (const auto& body :
         {"{\"notes\":\"" + notes + "\",\"version\":\"1.0\"}", "{\"version\":\"1.0\",\"notes\":\"" + notes + "\"}"}) {
        const auto info = wt::read_version_document(body);
        ASSERT_TRUE(info.has_value());
        // Compares inside EXPECT_TRUE and prints only the size and the first 40 bytes, so that a
        // failure does not print tens of thousands of bytes.
        EXPECT_TRUE(info->version == "1.0") << info->version.size() << " bytes: " << info->version.substr(0, 40);
    }
}

}  // namespace
