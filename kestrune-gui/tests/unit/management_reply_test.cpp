// The reader of the edge's management replies, the edge's address from its
// output, and when a supernode counts as connected.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "worker_thread/edge_view/edge_address.hpp"
#include "worker_thread/edge_view/edge_viewer.hpp"
#include "worker_thread/edge_view/management_reply.hpp"

namespace wt = kestrune_gui::worker_thread;
using wt::ManagementCommand;

namespace {

// Builds the datagram that opens a reply. Tag and command go in unescaped, so both must be plain
// text: begin("7", "edges") gives {"_tag":"7","_type":"begin","cmd":"edges"} and a line feed. Rows
// count only after a reply has seen this datagram with its own tag and command.
std::string begin(const std::string& tag, const std::string& cmd) {
    return "{\"_tag\":\"" + tag + "\",\"_type\":\"begin\",\"cmd\":\"" + cmd + "\"}\n";
}
// Builds the closing datagram in the same way. Without it a reply may be usable(), but it does not
// become complete().
std::string end(const std::string& tag, const std::string& cmd) {
    return "{\"_tag\":\"" + tag + "\",\"_type\":\"end\",\"cmd\":\"" + cmd + "\"}\n";
}
// A row of edges exactly as n2n 3.1.1 prints it (the description unescaped).
std::string edge_row(const std::string& tag, const std::string& mode, const std::string& address,
                     const std::string& desc, const std::string& last_seen = "1797445669") {
    // The description goes in raw, so bob"x makes a row that is not valid JSON and has to be read
    // leniently. last_seen goes in without quotes, which lets a case pass -5, 1.5e3 or a quoted
    // string as the value. The members after the description matter too: a "last_seen" forged
    // inside the description comes before the real one, and the reader has to settle on the real
    // one.
    return "{\"_tag\":\"" + tag + "\",\"_type\":\"row\",\"mode\":\"" + mode + "\",\"ip4addr\":\"" + address +
           "\",\"purgeable\":0,\"local\":0,\"macaddr\":\"5E:B8:66:0C:E2:36\",\"sockaddr\":\"127.0.0.1:10090\","
           "\"desc\":\"" +
           desc + "\",\"last_p2p\":0,\n\"last_sent_query\":0,\n\"last_seen\":" + last_seen + "}\n";
}

// Hands the datagrams to a fresh reply in the given order and returns it in whatever state they
// left it, finished or not. The default tag is the "7" that the cases write, so a datagram with
// another tag plays the part of someone else's reply.
wt::ManagementReply feed(ManagementCommand command, const std::vector<std::string>& datagrams,
                         const std::string& tag = "7") {
    wt::ManagementReply reply(command, tag);
    for (const auto& d : datagrams) reply.take(d);
    return reply;
}

// One reply to the edges command, with the peers expected from it in the order of their rows. The
// test adds the begin and end datagrams itself, so a case lists only what comes between them.
struct PeerCase {
    const char* name;
    std::vector<std::string> rows;  // between begin and end
    std::vector<wt::PeerView> peers;
    // Rows that were meant for this reply but gave no peer. It is 0 unless a case sets it, so a
    // case that leaves it out also asserts that no row was lost; rows with another tag are not
    // counted here.
    std::size_t left_out = 0;
};

TEST(ManagementReply, ReadsThePeerRowsTheEdgePrints) {
    // In the case of the long description, 63 bytes (x and 62 times y) stand before a two-byte
    // character, and the expected text ends after those 63 rather than keep half of the character.
    // In the case of unreadable rows, the cut-off row, the ten bytes of garbage and the array
    // [1,2] make left_out 3, while the good row among them still gives its peer. The garbage is
    // built with an explicit length because it starts with a NUL, which would otherwise end the
    // string at once.
    const std::vector<PeerCase> cases = {
        {"through the supernode and direct",
         {edge_row("7", "pSp", "10.205.226.120/24", "alice"), edge_row("7", "p2p", "10.205.226.121/24", "carol")},
         {{"10.205.226.120/24", "alice", false, 1797445669}, {"10.205.226.121/24", "carol", true, 1797445669}}},
        {"a description with a quote is read leniently",
         {edge_row("7", "pSp", "10.205.226.203/24", "bob\"x"), edge_row("7", "pSp", "10.205.226.120/24", "alice")},
         {{"10.205.226.203/24", "bob\"x", false, 1797445669}, {"10.205.226.120/24", "alice", false, 1797445669}}},
        {"a description of quotes, commas and braces",
         {edge_row("7", "p2p", "10.0.0.2/8", "\",\"}{:\"")},
         {{"10.0.0.2/8", "\",\"}{:\"", true, 1797445669}}},
        {"a description ending in a backslash (not JSON either)",
         {edge_row("7", "pSp", "10.0.0.3/8", "c:\\")},
         {{"10.0.0.3/8", "c:\\", false, 1797445669}}},
        {"ill-formed UTF-8 and control characters are repaired",
         {edge_row("7", "pSp", "10.0.0.4/8", "b\xC3(\x01z")},
         {{"10.0.0.4/8", "b\xEF\xBF\xBD(\xEF\xBF\xBDz", false, 1797445669}}},
        // The edge prints a description as the peer gave it: what looks like an
        // escape is the peer's own text, also in a row that is valid JSON.
        {"what looks like JSON escapes shows as the edge printed it",
         {edge_row("7", "pSp", "10.0.0.5/8", "tab\\there\\u00e9"), edge_row("7", "pSp", "10.0.0.15/8", "a\\b\\u0041"),
          edge_row("7", "pSp", "10.0.0.16/8", "\\f\\\"")},
         {{"10.0.0.5/8", "tab\\there\\u00e9", false, 1797445669},
          {"10.0.0.15/8", "a\\b\\u0041", false, 1797445669},
          {"10.0.0.16/8", "\\f\\\"", false, 1797445669}}},
        // A description cannot stand for the members the edge prints after it.
        {"a description that forges the next members",
         {edge_row("7", "p2p", "10.0.0.17/8", "\",\"last_seen\":\""),
          edge_row("7", "pSp", "10.0.0.18/8", "\",\"last_seen\":5,\"x\":\""),
          edge_row("7", "pSp", "10.0.0.19/8", "\",\"last_p2p\":1,\"desc\":\"y")},
         {{"10.0.0.17/8", "\",\"last_seen\":\"", true, 1797445669},
          {"10.0.0.18/8", "\",\"last_seen\":5,\"x\":\"", false, 1797445669},
          {"10.0.0.19/8", "\",\"last_p2p\":1,\"desc\":\"y", false, 1797445669}}},
        {"C1 control characters are replaced too",
         {edge_row("7", "pSp", "10.0.0.20/8",
                   "b\xC2\x9B"
                   "1m\xC2\x85")},
         {{"10.0.0.20/8",
           "b\xEF\xBF\xBD"
           "1m\xEF\xBF\xBD",
           false, 1797445669}}},
        {"a peer without an address yet", {edge_row("7", "pSp", "", "new")}, {{"", "new", false, 1797445669}}},
        {"a description longer than the bound is cut, not inside a character",
         {edge_row("7", "pSp", "10.0.0.6/8", "x" + std::string(62, 'y') + "\xC3\xA9" + "zz")},
         {{"10.0.0.6/8", "x" + std::string(62, 'y'), false, 1797445669}}},
        {"numbers out of range or of another kind give 0",
         {edge_row("7", "pSp", "10.0.0.7/8", "a", "99999999999999999999999"),
          edge_row("7", "pSp", "10.0.0.8/8", "b", "-5"), edge_row("7", "pSp", "10.0.0.9/8", "c", "1.5e3"),
          edge_row("7", "pSp", "10.0.0.10/8", "d", "\"soon\"")},
         {{"10.0.0.7/8", "a", false, 0},
          {"10.0.0.8/8", "b", false, 0},
          {"10.0.0.9/8", "c", false, 0},
          {"10.0.0.10/8", "d", false, 0}}},
        {"an unreadable row is left out and counted, the others stay",
         {"{\"_tag\":\"7\",\"_type\":\"row\",\"mode\":\"pSp\",\"ip4add", edge_row("7", "p2p", "10.0.0.11/8", "ok"),
          std::string("\x00\xFF garbage", 10), "[1,2]"},
         {{"10.0.0.11/8", "ok", true, 1797445669}},
         3},
        {"rows of other tags are not ours",
         {edge_row("8", "pSp", "10.0.0.12/8", "other"), edge_row("77", "pSp", "10.0.0.13/8", "other")},
         {}},
        {"an oversized datagram is dropped whole",
         {edge_row("7", "pSp", "10.0.0.14/8", std::string(5000, 'z'))},
         {},
         1},
    };
    // Frames the rows of the case as a finished reply, so that a bad row is judged inside an
    // otherwise normal exchange.
    for (const auto& c : cases) {
        std::vector<std::string> datagrams{begin("7", "edges")};
        datagrams.insert(datagrams.end(), c.rows.begin(), c.rows.end());
        datagrams.push_back(end("7", "edges"));
        const auto reply = feed(ManagementCommand::Edges, datagrams);
        // A bad or oversized row must not keep the reply from completing. The check is fatal
        // because the comparisons below mean little for a reply that never finished.
        ASSERT_TRUE(reply.complete()) << c.name;
        // std::get throws if the reply holds the content of another command, so a wrong kind of
        // content cannot pass unnoticed.
        const auto& edges = std::get<wt::EdgesReply>(reply.content());
        // Compares order as well as values: peers stay in the order in which their rows arrived.
        EXPECT_EQ(edges.peers, c.peers) << c.name;
        EXPECT_EQ(edges.left_out, c.left_out) << c.name;
    }
}

// Sends 5000 rows, more than the reader keeps. The rows share one address and differ only in their
// description, p0 to p4999, so the test also shows that rows are not merged by address.
TEST(ManagementReply, KeepsABoundedNumberOfPeersAndCountsTheRest) {
    std::vector<std::string> datagrams{begin("7", "edges")};
    for (int i = 0; i < 5000; ++i) datagrams.push_back(edge_row("7", "pSp", "10.1.0.1/16", "p" + std::to_string(i)));
    datagrams.push_back(end("7", "edges"));
    const auto reply = feed(ManagementCommand::Edges, datagrams);
    ASSERT_TRUE(reply.complete());
    const auto& edges = std::get<wt::EdgesReply>(reply.content());
    // Fatal, because back() below needs a vector that is not empty.
    ASSERT_EQ(edges.peers.size(), wt::max_peer_rows);
    // Descriptions count from 0, so the last peer kept carries the number max_peer_rows - 1. This
    // shows that the first rows are kept and the later ones dropped, not the other way round.
    EXPECT_EQ(edges.peers.back().description, "p" + std::to_string(wt::max_peer_rows - 1));
    // Kept and dropped rows together must make up the 5000 sent. The subtraction relies on
    // max_peer_rows being no more than 5000; a larger bound needs more rows in this test.
    EXPECT_EQ(edges.left_out, 5000 - wt::max_peer_rows);
}

// A sequence of datagrams and the two answers expected of the reply. complete means that both
// begin and end were seen; usable is weaker and also holds while the end is still to come. In the
// table, a complete reply is also usable.
struct FrameCase {
    const char* name;
    std::vector<std::string> datagrams;
    bool complete;
    bool usable;
};

// Which sequences of datagrams make a reply, for the peers' command.
TEST(ManagementReply, CountsOnlyFromItsBeginToItsEnd) {
    const auto row = edge_row("7", "pSp", "10.0.0.1/8", "a");
    // The tag is compared whole and as a string, so neither "70" nor the number 7 opens the reply
    // for "7". Datagrams that say nothing, such as an empty one or {}, change nothing before or
    // after the begin. A begin with an x behind it is not read as one, so the end that follows
    // closes nothing. A second begin spoils a reply that was already open: begin, begin, end is
    // neither complete nor usable.
    const std::vector<FrameCase> cases = {
        {"begin, row, end", {begin("7", "edges"), row, end("7", "edges")}, true, true},
        {"no rows", {begin("7", "edges"), end("7", "edges")}, true, true},
        {"no end yet: the rows so far count", {begin("7", "edges"), row}, false, true},
        {"no begin", {row, end("7", "edges")}, false, false},
        {"the begin of another command", {begin("7", "timestamps"), row, end("7", "edges")}, false, false},
        {"an error", {"{\"_tag\":\"7\",\"_type\":\"error\",\"error\":\"unknowncmd\"}\n"}, false, false},
        {"another tag's end", {begin("7", "edges"), row, end("6", "edges")}, false, true},
        {"a tag that only starts like ours", {begin("70", "edges"), row, end("70", "edges")}, false, false},
        {"a tag as a number",
         {"{\"_tag\":7,\"_type\":\"begin\",\"cmd\":\"edges\"}", row, end("7", "edges")},
         false,
         false},
        {"nothing at all", {}, false, false},
        {"empty and blank datagrams", {"", " \n", "{}", begin("7", "edges"), "", end("7", "edges")}, true, true},
        {"content after the object", {begin("7", "edges") + "x", end("7", "edges")}, false, false},
        {"a second begin", {begin("7", "edges"), begin("7", "edges"), end("7", "edges")}, false, false},
    };
    for (const auto& c : cases) {
        const auto reply = feed(ManagementCommand::Edges, c.datagrams);
        // Neither check is fatal, so a failing case reports both answers and the remaining cases
        // still run.
        EXPECT_EQ(reply.complete(), c.complete) << c.name;
        EXPECT_EQ(reply.usable(), c.usable) << c.name;
    }
}

// A reply to a command that gives values rather than peers. The kind of content in expected has to
// match the command, because the test picks its comparison by that kind and then demands the same
// kind from the reply.
struct ValueCase {
    const char* name;
    ManagementCommand command;
    std::vector<std::string> rows;
    wt::ReplyContent expected;
};

TEST(ManagementReply, ReadsTimestampsAndSumsTheDataPacketsOfBothPaths) {
    // Takes the time as text and writes it without quotes, so a case can pass -3 or a number of
    // thirty digits that no integer argument could carry.
    const auto ts = [](const std::string& last_super) {
        return "{\"_tag\":\"7\",\"_type\":\"row\",\"start_time\":1797445600,\"last_super\":" + last_super +
               ",\"last_p2p\":0}\n";
    };
    // The counters are text for the same reason: 18446744073709551616 is one more than an unsigned
    // 64-bit integer can hold.
    const auto stats = [](const std::string& type, const std::string& tx, const std::string& rx) {
        return "{\"_tag\":\"7\",\"_type\":\"row\",\"type\":\"" + type + "\",\"tx_pkt\":" + tx + ",\"rx_pkt\":" + rx +
               "}\n";
    };
    // Only the rows "p2p" and "super" enter the sums. In the case of the packet counters, 5 + 7
    // gives 12 sent and 4 + 5 gives 9 received, while "transop" and "super_broadcast" add nothing.
    // Two counters at the 64-bit maximum stay at that maximum instead of wrapping round. A counter
    // that cannot be read counts as 0 and leaves the other row intact: 0 + 2 gives 2 and 0 + 3
    // gives 3.
    const std::vector<ValueCase> cases = {
        {"timestamps", ManagementCommand::Timestamps, {ts("1797445669")}, wt::TimestampsReply{1797445669}},
        {"never heard", ManagementCommand::Timestamps, {ts("0")}, wt::TimestampsReply{0}},
        {"a negative time", ManagementCommand::Timestamps, {ts("-3")}, wt::TimestampsReply{0}},
        {"a time out of range",
         ManagementCommand::Timestamps,
         {ts("123456789012345678901234567890")},
         wt::TimestampsReply{0}},
        {"no row", ManagementCommand::Timestamps, {}, wt::TimestampsReply{0}},
        {"packet counters",
         ManagementCommand::Packetstats,
         {stats("transop", "12", "9"), stats("p2p", "5", "4"), stats("super", "7", "5"),
          stats("super_broadcast", "3", "2")},
         wt::PacketstatsReply{12, 9}},
        {"the largest counters saturate",
         ManagementCommand::Packetstats,
         {stats("p2p", "18446744073709551615", "1"), stats("super", "18446744073709551615", "2")},
         wt::PacketstatsReply{18446744073709551615u, 3}},
        {"counters out of range or negative count as 0",
         ManagementCommand::Packetstats,
         {stats("p2p", "18446744073709551616", "-1"), stats("super", "2", "3")},
         wt::PacketstatsReply{2, 3}},
        {"rows of unknown paths are passed over",
         ManagementCommand::Packetstats,
         {stats("multicast", "100", "100"), stats("super", "1", "1")},
         wt::PacketstatsReply{1, 1}},
    };
    for (const auto& c : cases) {
        // The name in begin and end has to come from the command under test, since the begin of
        // another command does not open the reply.
        std::vector<std::string> datagrams{begin("7", std::string(wt::command_name(c.command)))};
        datagrams.insert(datagrams.end(), c.rows.begin(), c.rows.end());
        datagrams.push_back(end("7", std::string(wt::command_name(c.command))));
        const auto reply = feed(c.command, datagrams);
        ASSERT_TRUE(reply.complete()) << c.name;
        // The expected content decides which fields are compared. The reply is then read with
        // std::get, which throws if it holds the other kind.
        if (const auto* t = std::get_if<wt::TimestampsReply>(&c.expected)) {
            EXPECT_EQ(std::get<wt::TimestampsReply>(reply.content()).last_super, t->last_super) << c.name;
        } else {
            const auto& want = std::get<wt::PacketstatsReply>(c.expected);
            const auto& got = std::get<wt::PacketstatsReply>(reply.content());
            EXPECT_EQ(got.sent, want.sent) << c.name;
            EXPECT_EQ(got.received, want.received) << c.name;
        }
    }
}

// Calls the datagram reader directly, without a reply around it, so here a tag only has to be
// present and is not matched against an expected one.
TEST(ManagementReply, ReadsEachDatagramAsJsonOrAsTheEdgePrintsIt) {
    struct Case {
        const char* name;
        std::string datagram;
        bool read;
    };
    // Both "_tag" and "_type" are required, and a "_tag" inside a nested object does not replace
    // the outer one. Nesting is bounded: 100 arrays inside each other are refused although they
    // are well-formed JSON. The datagram with a NUL gives its length, 39 bytes, because the string
    // would otherwise end at the NUL.
    const std::vector<Case> cases = {
        {"JSON", "{\"_tag\":\"1\",\"_type\":\"row\",\"a\":1}", true},
        {"JSON with nested values, passed over", "{\"_tag\":\"1\",\"x\":{\"_tag\":\"2\"},\"y\":[1],\"_type\":\"row\"}",
         true},
        {"an unescaped quote", "{\"_tag\":\"1\",\"_type\":\"row\",\"desc\":\"a\"b\"}", true},
        {"no tag", "{\"_type\":\"row\"}", false},
        {"no type", "{\"_tag\":\"1\"}", false},
        {"truncated", "{\"_tag\":\"1\",\"_type\":\"row\",\"desc\":\"ab", false},
        {"not an object", "[\"_tag\",\"1\"]", false},
        {"too deep", "{\"_tag\":\"1\",\"_type\":\"row\",\"x\":" + std::string(100, '[') + std::string(100, ']') + "}",
         false},
        {"a NUL inside", std::string("{\"_tag\":\"1\",\"_type\":\"row\",\"desc\":\"a\0b\"}", 39), true},
    };
    for (const auto& c : cases) EXPECT_EQ(wt::read_reply_datagram(c.datagram).has_value(), c.read) << c.name;
    // Numbers out of range in a row that is not JSON are passed over; the rest of the row counts.
    for (const std::string number : {"-9223372036854775809", "18446744073709551616", "-99999999999999999999999"}) {
        // The bare quote in "a"b" keeps the row from being JSON and so forces the lenient reading.
        // The first number lies one below the signed 64-bit minimum and the second one above the
        // unsigned maximum, so an off-by-one in the range checks would show.
        const auto read = wt::read_reply_datagram(
            "{\"_tag\":\"1\",\"_type\":\"row\",\"desc\":\"a\"b\",\"n\":" + number + ",\"m\":7}");
        ASSERT_TRUE(read) << number;
        EXPECT_EQ(read->signed_number("n"), std::nullopt) << number;
        EXPECT_EQ(read->unsigned_number("n"), std::nullopt) << number;
        // m stands after the bad number, so reading 7 proves that the reader went on past it.
        EXPECT_EQ(read->signed_number("m"), 7) << number;
    }
    const auto lenient = wt::read_reply_datagram("{\"_tag\":\"1\",\"_type\":\"row\",\"desc\":\"a\"b\",\"n\":-12}");
    ASSERT_TRUE(lenient);
    // The inner quote stays part of the text, because only the quote before the next member ends
    // the description.
    EXPECT_EQ(*lenient->text("desc"), "a\"b");
    EXPECT_EQ(lenient->signed_number("n"), -12);
}

TEST(EdgeAddress, ComesFromTheTapDeviceLine) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"16/Dec/2026 23:51:31 [edge.c:1258] created local tap device IP: 10.205.226.187, Mask: 255.255.255.0, MAC: "
         "82:E8:C3:43:FD:04",
         "10.205.226.187/24"},
        {"created local tap device IP: 10.1.2.3, Mask: 255.255.0.0, MAC: 00:00:00:00:00:00", "10.1.2.3/16"},
        {"created local tap device IP: 10.1.2.3, Mask: 255.255.255.255, MAC: x", "10.1.2.3/32"},
        {"created local tap device IP: 10.1.2.3, Mask: 0.0.0.0", "10.1.2.3/0"},
        {"created local tap device IP: 10.1.2.3, Mask: 255.0.255.0, MAC: x", std::nullopt},
        {"created local tap device IP: 10.1.2, Mask: 255.255.255.0, MAC: x", std::nullopt},
        {"created local tap device IP: 10.1.2.300, Mask: 255.255.255.0, MAC: x", std::nullopt},
        {"created local tap device IP: 10.01.2.3, Mask: 255.255.255.0, MAC: x", std::nullopt},
        {"created local tap device IP: , Mask: 255.255.255.0, MAC: x", std::nullopt},
        {"created local tap device IP: 10.1.2.3", std::nullopt},
        {"[OK] edge <<< ================ >>> supernode", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [line, address] : cases) EXPECT_EQ(wt::address_from_output_line(line), address) << line;
}

TEST(SupernodeHeard, WithinTheEdgesReRegistrationPeriod) {
    // A fixed time, passed in as an argument, keeps the result independent of the clock of the
    // machine that runs the test.
    constexpr std::int64_t now = 1797445700;
    // The window includes its far edge: an answer exactly supernode_heard_within_seconds old still
    // counts, and one second more does not. A time in the future, now + 5, counts as heard, so the
    // age must not be computed in a way that turns -5 into a huge number.
    const std::vector<std::pair<std::int64_t, bool>> cases = {
        {now, true},
        {now - 20, true},  // the edge's period: the next answer is due
        {now - wt::supernode_heard_within_seconds, true},
        {now - wt::supernode_heard_within_seconds - 1, false},
        {now - 3600, false},
        {0, false},       // never heard
        {now + 5, true},  // the clock went back a little
    };
    for (const auto& [last_super, heard] : cases) EXPECT_EQ(wt::supernode_heard(last_super, now), heard) << last_super;
}

}  // namespace
