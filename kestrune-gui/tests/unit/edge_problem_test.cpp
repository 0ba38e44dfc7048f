// The edge's failure lines: each line of the table is a line the real n2n
// 3.1.1 edge prints (source file and line in ../shared/peers' n2n-3.1.1 given
// beside it), read as the problem it raises; harmless lines raise nothing;
// one edge's lines in order give the problem that explains its failure best.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "worker_thread/edge/problems/edge_failure_lines.hpp"
#include "worker_thread/edge/problems/problem_watch.hpp"

namespace wt = kestrune_gui::worker_thread;
using Kind = wt::EdgeProblem::Kind;
using Meaning = wt::EdgeLineSign::Meaning;

namespace {

// An empty sign means that the line says nothing to the reader of signs. That differs from
// Harmless, which marks a line known to mean no trouble although it may look like an error.
struct RealLine {
    std::string line;
    std::optional<wt::EdgeLineSign> sign;
};

// Only failures name a kind; the other meanings in the table are built without one.
wt::EdgeLineSign failure(Kind kind) { return {Meaning::Failure, kind}; }
const wt::EdgeLineSign harmless{Meaning::Harmless};

// A std::string rather than a literal, so that + joins it to the text after it. It must stay above
// real_lines, as must harmless: objects at namespace scope in one file are initialised in the
// order of their definitions, and the table copies from both.
const std::string stamp = "17/Dec/2026 17:40:01 ";

// The wording decides, not the source position alone: tuntap_linux.c:136 gives NoTapRight for
// "Operation not permitted", TapInUse for "Device or resource busy" and no sign for "Invalid
// argument". The Windows adapter lines and the banners carry no stamp, so they must be recognised
// without one. Of the banners, versions 1.3.2 and 2.8.0 raise NotN2N3, while 3.1.1 raises nothing.
const std::vector<RealLine> real_lines = {
    // src/tuntap_linux.c:136 (strerror of EPERM, rc -1): no CAP_NET_ADMIN.
    {stamp + "[tuntap_linux.c:136] ERROR: tuntap ioctl(TUNSETIFF, IFF_TAP) error: Operation not permitted[-1]",
     failure(Kind::NoTapRight)},
    // src/tuntap_linux.c:136 (EBUSY): the TAP name is held by another edge.
    {stamp + "[tuntap_linux.c:136] ERROR: tuntap ioctl(TUNSETIFF, IFF_TAP) error: Device or resource busy[-1]",
     failure(Kind::TapInUse)},
    // src/tuntap_linux.c:122 (ENOENT): no /dev/net/tun.
    {stamp + "[tuntap_linux.c:122] ERROR: tuntap open() error: No such file or directory[2]. Is the tun kernel "
             "module loaded?",
     failure(Kind::NoTunDevice)},
    // src/tuntap_linux.c:122 (EACCES): /dev/net/tun not open to the user.
    {stamp + "[tuntap_linux.c:122] ERROR: tuntap open() error: Permission denied[13]. Is the tun kernel module "
             "loaded?",
     failure(Kind::TunNotPermitted)},
    // win32/wintap.c:60: no network class key.
    {"Unable to read registry: [rc=2]", failure(Kind::NoTapAdapter)},
    // win32/wintap.c:248: no TAP adapter (free) with -d empty.
    {"No Windows tap devices found, did you run tapinstall.exe?", failure(Kind::NoTapAdapter)},
    // win32/wintap.c:250: the named adapter is missing (or in use).
    {"Cannot find tap device \"kestrune0\"", failure(Kind::NamedTapAdapterMissing)},
    // win32/wintap.c:323: netsh may not set the address (not elevated); the edge runs on.
    {"WARNING: Unable to set device Ethernet 3 IP address [netsh interface ip set address \"Ethernet 3\" static "
     "10.205.226.187 255.255.255.0 > nul]",
     failure(Kind::AdapterAddressNotSet)},
    // win32/wintap.c:335: follows the line above; it says nothing more.
    {"WARNING: Unable to set device Ethernet 3 parameters MTU=1290 store=persistent [netsh interface ipv4 set "
     "subinterface \"Ethernet 3\" mtu=1290 store=persistent > nul]",
     harmless},
    // src/n2n.c:288: the supernode's name does not resolve.
    {stamp + "[n2n.c:288] WARNING: supernode2sock fails to resolve supernode host sn.kestrune.invalid, -2: Name or "
             "service not known",
     failure(Kind::SupernodeNameUnresolved)},
    // src/n2n.c:283: it resolves, but not to IPv4.
    {stamp + "[n2n.c:283] WARNING: supernode2sock fails to resolve supernode IPv4 address for sn.example",
     failure(Kind::SupernodeNameUnresolved)},
    // src/edge_utils.c:2558: REGISTER_SUPER_NAK without user and password.
    {stamp + "[edge_utils.c:2558] ERROR: authentication error, MAC or IP address already in use or not released yet "
             "by supernode",
     failure(Kind::AddressInUse)},
    // src/edge_utils.c:2556: REGISTER_SUPER_NAK with user and password.
    {stamp + "[edge_utils.c:2556] ERROR: authentication error, username or password not recognized by supernode",
     failure(Kind::CredentialsRefused)},
    // src/edge.c:1135: edge_init failed (its sockets, say); the edge exits.
    {stamp + "[edge.c:1135] ERROR: failed in edge_init", failure(Kind::SetupFailed)},
    // src/edge.c:1127: a setcap'd edge that works says this too.
    {stamp + "[edge.c:1127] ERROR: unable to become root [1/Operation not permitted]", harmless},
    // src/edge.c:1325
    {stamp + "[edge.c:1325] WARNING: n2n has not been compiled with libcap-dev; some commands may fail", harmless},
    // src/edge.c:729: Kestrune's -S.
    {stamp + "[edge.c:729] WARNING: the use of the solitary -S switch is deprecated and will not be supported in "
             "future versions, please use -S1 instead to choose supernode-only connection via UDP",
     harmless},
    // src/edge_utils.c:1140
    {stamp + "[edge_utils.c:1140] WARNING: failed to bind to local multicast group 224.0.0.68:1968 [errno 19]",
     harmless},
    // src/edge.c:1221
    {stamp + "[edge.c:1221] send REGISTER_SUPER to supernode [127.0.0.1:10090] asking for IP address",
     wt::EdgeLineSign{Meaning::AskedSupernode}},
    // src/edge.c:1232 (its own spelling)
    {stamp + "[edge.c:1232] received REGISTER_SUPER_ACK from supernode for IP address asignment",
     wt::EdgeLineSign{Meaning::SupernodeAnswered}},
    // src/edge_utils.c:2508
    {stamp + "[edge_utils.c:2508] [OK] edge <<< ================ >>> supernode",
     wt::EdgeLineSign{Meaning::SupernodeAnswered}},
    // Ordinary lines: src/edge.c:1254, src/edge.c:1112, src/edge_utils.c:1042.
    {stamp + "[edge.c:1254] created local tap device IP: 10.205.226.187, Mask: 255.255.255.0, MAC: "
             "1A:2B:3C:4D:5E:6F",
     std::nullopt},
    {stamp + "[edge.c:1112] starting n2n edge 3.1.1 Dec 17 2026 16:00:00", std::nullopt},
    {stamp + "[edge_utils.c:1042] WARNING: sendto failed (22) Invalid argument", std::nullopt},
    // src/n2n.c:583 in n2n 1.3.2's words (Debian 12's package n2n), before its
    // usage text: it cannot take n2n 3's options.
    {"Welcome to n2n v.1.3.2 for unknown", failure(Kind::NotN2N3)},
    {"Welcome to n2n v.2.8.0 for Linux", failure(Kind::NotN2N3)},
    // n2n 3.1.1's own banner comes with its usage text when it rejects an option.
    {"Welcome to n2n v.3.1.1 for Linux", std::nullopt},
    {"edge -d <tun device> -a <tun IP address> -c <community> -k <encrypt key> -s <netmask> [-u <uid> -g <gid>][-f]"
     "[-m <MAC address>]",
     std::nullopt},
    // A TUNSETIFF error the table does not know: no problem of its own.
    {stamp + "[tuntap_linux.c:136] ERROR: tuntap ioctl(TUNSETIFF, IFF_TAP) error: Invalid argument[-1]", std::nullopt},
};

// Compares optionals, so a line expected to have no sign fails if it is read as Harmless, and the
// other way round.
TEST(EdgeFailureLines, EachRealLineIsReadAsWhatItMeans) {
    for (const auto& c : real_lines) EXPECT_EQ(wt::read_edge_line(c.line), c.sign) << c.line;
}

TEST(EdgeFailureLines, TheMessageIsTheLineWithoutStampAndSource) {
    EXPECT_EQ(wt::edge_message(stamp + "[edge.c:1135] ERROR: failed in edge_init"), "ERROR: failed in edge_init");
    // Brackets further on in a line belong to the message and stay.
    EXPECT_EQ(wt::edge_message("Unable to read registry: [rc=2]"), "Unable to read registry: [rc=2]");
    // A date alone is not enough to cut anything: without a source in brackets behind it the line
    // comes back whole.
    EXPECT_EQ(wt::edge_message("17/Dec/2026 no source here"), "17/Dec/2026 no source here");
    EXPECT_EQ(wt::edge_message(""), "");
}

// The second and the last field are equal because this path holds nothing that a shell needs
// quoted. NamesTheEdgeAsAShellTakesIt uses a path where they differ.
wt::EdgeLocation here() { return {"/home/ann/run", "/home/ann/run/edge", "edge", "/home/ann/run/edge"}; }

// Feeds the lines in order; the reports the window would get, as texts
// ("-" for a report that the problem has gone).
std::vector<std::string> watch(const std::vector<std::string>& lines, bool ends = false, bool stopped = false) {
    // A new watch for each call, so no request or problem carries over from one case to the next.
    wt::ProblemWatch w(here());
    std::vector<std::string> reports;
    const auto note = [&](const std::optional<wt::ToMain::N2NProblem>& r) {
        // Two levels of emptiness: no report at all means that nothing changed and adds no text,
        // while a report without a problem withdraws the one shown before and adds "-".
        if (r) reports.push_back(r->problem ? r->problem->text : "-");
    };
    for (const auto& line : lines) note(w.saw_line(wt::read_line(line)));
    // The stop has to come before the end, since that is how the watch tells a wanted end from one
    // by itself. With the lines ask and ack, an end after a stop reports nothing, but an end
    // without one reports "The edge ended by itself."
    if (stopped) w.stop_requested();
    if (ends) note(w.ended());
    return reports;
}

// Compared in full, path included, so this text has to agree with the path that here() gives.
const std::string no_right =
    "The edge may not create its network device. Allow it once: sudo setcap "
    "cap_net_admin+ep /home/ann/run/edge, then press Start.";
// Worded for an edge that still runs. When the edge ends after a stop, the watch reports
// not_answered in its place, as a second report.
const std::string not_answering =
    "The supernode is not reached: it does not answer. Check this computer's "
    "internet connection and firewall; the edge keeps trying.";
// Takes the place of not_answering when the name is the trouble, and has its own wording for an
// ended edge in not_resolved.
const std::string unresolved =
    "The supernode is not reached: its name cannot be looked up. Check this "
    "computer's internet connection; the edge keeps trying.";
// The same, once the edge has ended: nothing tries any more.
const std::string not_answered =
    "The supernode was not reached: it did not answer. Check this computer's internet connection and firewall, then "
    "press Start.";
// Expected after unresolved when the edge was stopped. If the edge ends by itself instead, the
// report of that end follows.
const std::string not_resolved =
    "The supernode was not reached: its name could not be looked up. Check this computer's internet connection, then "
    "press Start.";
// Tells the user to press Stop first, because the edge is still running when the refusal comes.
const std::string address_in_use =
    "The supernode refuses the edge: its address is still in use there. Press Stop, wait a minute, then press Start.";
// Leaves out the Stop step, as the edge has ended by then. It is expected both after a stop and
// after an end by itself, so the refusal outweighs the plain report of an end.
const std::string address_was_in_use =
    "The supernode refused the edge: its address was still in use there. Wait a minute, then press Start.";
const std::string credentials_refused =
    "The supernode does not accept the edge's user name or password. Ask whoever runs the supernode to check them.";

// One run of the watch: the lines go in first, then the stop if stopped is set, then the end if
// ends is set. The reports are the changes in order, not the final state, so an empty list means
// that nothing was ever shown.
struct WatchCase {
    const char* what;
    std::vector<std::string> lines;
    bool ends, stopped;
    std::vector<std::string> reports;
};

// The cases rank the problems against each other: a device failure or a refusal stays when the
// edge ends, while a supernode that is not reached gives way to a device failure and to an end by
// itself.
TEST(ProblemWatch, ShowsTheProblemThatExplainsTheFailureBest) {
    // One request proves nothing yet. The second one without an answer in between raises
    // not_answering, and a third adds no further report.
    const std::string ask =
        stamp + "[edge.c:1221] send REGISTER_SUPER to supernode [127.0.0.1:10090] asking for IP address";
    // Clears the count of unanswered requests. After ask, ask, ack the problem already shown is
    // withdrawn with "-".
    const std::string ack = stamp + "[edge.c:1232] received REGISTER_SUPER_ACK from supernode for IP address asignment";
    // Once is enough here, unlike an unanswered request. In resolve, ask, ask, resolve the later
    // requests do not replace the name problem with not_answering, so there is a single report.
    const std::string resolve = stamp +
                                "[n2n.c:288] WARNING: supernode2sock fails to resolve supernode host "
                                "sn.kestrune.invalid, -2: Name or service not known";
    // Says ERROR but is harmless, so it must not count as the last error: after bind, become_root,
    // ask the end still quotes the bind line.
    const std::string become_root = stamp + "[edge.c:1127] ERROR: unable to become root [1/Operation not permitted]";
    // A device failure, which the end of the edge does not replace: with tap as the last line
    // before an end by itself, no_right stays the only report.
    const std::string tap =
        stamp + "[tuntap_linux.c:136] ERROR: tuntap ioctl(TUNSETIFF, IFF_TAP) error: Operation not permitted[-1]";
    // Raises no kind of its own in these cases. Its text is kept and quoted later, either by the
    // setup failure that init raises or by the report of an end by itself.
    const std::string bind = stamp + "[edge_utils.c:3021] ERROR: failed to bind management UDP port 5644";
    // Says only that the setup failed, so the report takes its reason from an error line before
    // this one.
    const std::string init = stamp + "[edge.c:1135] ERROR: failed in edge_init";
    // src/n2n.c:56, src/edge_utils.c:3021 and 485: n2n's lines before the one
    // above when its management port is taken.
    const std::vector<std::string> port_taken = {
        stamp + "[n2n.c:56] ERROR: Bind error on local port 5644 [Address already in use]",
        stamp + "[edge_utils.c:3021] ERROR: failed to bind management UDP port 5644",
        stamp + "[edge_utils.c:485] ERROR: socket setup failed", init};
    // Comes after ack in the cases: the supernode does answer, but refuses. A repeated refusal is
    // reported once.
    const std::string in_use = stamp +
                               "[edge_utils.c:2558] ERROR: authentication error, MAC or IP address already "
                               "in use or not released yet by supernode";
    const std::string not_recognized =
        stamp + "[edge_utils.c:2556] ERROR: authentication error, username or password not recognized by supernode";
    // A registration lifts what the supernode had refused, so both refusals are withdrawn with
    // "-". It says nothing about the device: after tap, ok the problem no_right stays.
    const std::string ok = stamp + "[edge_utils.c:2508] [OK] edge <<< ================ >>> supernode";
    // Debian 12's n2n 1.3.2 edge, given Kestrune's options.
    const std::vector<std::string> n2n_1 = {
        "18/Dec/2026 03:54:01 [     edge.c:1136] Using supernode 127.0.0.1:10090",
        "Welcome to n2n v.1.3.2 for unknown",
        "Built on 04/17/18 07:52:27 AM",
        "Copyright 2007-08 - http://www.ntop.org",
        "",
        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one line, split
        "edge -d <tun device> -a <tun IP address> -c <community> -k <encrypt key> -s <netmask> [-u <uid> -g "
        "<gid>][-f][-m <MAC address>]",
        "-v                       | Verbose",
    };
    // Trace of ask, ask, tap, ask, ask: the second request reports not_answering, tap outweighs it
    // and reports no_right, and the two requests after it add nothing because they weigh less. Of
    // the run in port_taken, the report quotes the first line, which names the port and the cause,
    // and not the "socket setup failed" just before init. The same line, resolve, ends in
    // not_resolved after a stop but in "The edge ended by itself" without one.
    const std::vector<WatchCase> cases = {
        {"harmless lines of a working edge", {become_root, ask, ack}, true, true, {}},
        {"the capability missing, then the end", {become_root, ask, ack, tap}, true, false, {no_right}},
        {"the same line twice is one report", {tap, tap}, false, false, {no_right}},
        {"one request unanswered is no problem yet", {ask}, false, false, {}},
        {"a request asked again went unanswered", {ask, ask, ask}, false, false, {not_answering}},
        {"the supernode answers after all", {ask, ask, ack}, false, false, {not_answering, "-"}},
        {"a name that does not resolve", {resolve, ask, ask, resolve}, false, false, {unresolved}},
        {"a failure of the device outweighs a supernode not reached",
         {ask, ask, tap, ask, ask},
         false,
         false,
         {not_answering, no_right}},
        {"the supernode's refusal stays when the edge is stopped, in words for a stopped edge",
         {ask, ack, in_use},
         true,
         true,
         {address_in_use, address_was_in_use}},
        {"the refusal stays when the edge ends by itself",
         {ask, ack, in_use},
         true,
         false,
         {address_in_use, address_was_in_use}},
        {"an accepted registration ends the refusal of the address",
         {ask, ack, in_use, in_use, ok},
         true,
         true,
         {address_in_use, "-"}},
        {"an accepted registration ends the refusal of the user",
         {ask, ack, not_recognized, ok},
         false,
         false,
         {credentials_refused, "-"}},
        {"a failure of the device stays after an accepted registration", {tap, ok}, false, false, {no_right}},
        {"a supernode not answering, then Stop", {ask, ask}, true, true, {not_answering, not_answered}},
        {"a name that does not resolve, then Stop", {resolve}, true, true, {unresolved, not_resolved}},
        {"a supernode that answered after all, then Stop", {ask, ask, ack}, true, true, {not_answering, "-"}},
        {"the n2n 1.x edge is named, and its end adds nothing",
         n2n_1,
         true,
         false,
         {"This edge is n2n 1.3.2; Kestrune needs n2n 3. Put an n2n 3 edge at /home/ann/run/edge (the README's "
          "section on the n2n 3 edge tells where to get one), then press Start."}},
        {"edge_init tells the error before it",
         {bind, init},
         true,
         false,
         {"The edge could not set itself up (ERROR: failed to bind management UDP port 5644). Check that no other "
          "program holds its ports, then press Start."}},
        {"of a run of error lines, the one that says what happened",
         port_taken,
         true,
         false,
         {"The edge could not set itself up (ERROR: Bind error on local port 5644 [Address already in use]). Check "
          "that no other program holds its ports, then press Start."}},
        {"an end by itself with its last error",
         {bind, become_root, ask},
         true,
         false,
         {"The edge ended by itself. Its last error: ERROR: failed to bind management UDP port 5644"}},
        {"an end by itself with no error", {ask, ack}, true, false, {"The edge ended by itself."}},
        {"an end by itself outweighs a supernode not reached",
         {resolve},
         true,
         false,
         {unresolved,
          "The edge ended by itself. Its last error: WARNING: supernode2sock fails to resolve supernode "
          "host sn.kestrune.invalid, -2: Name or service not known"}},
        {"a stop is no end by itself", {ask, ack}, true, true, {}},
    };
    // The name of the case is printed on a mismatch, since the reports alone do not tell which
    // lines led to them.
    for (const auto& c : cases) EXPECT_EQ(watch(c.lines, c.ends, c.stopped), c.reports) << c.what;
}

// The watch is the one judge of the edge's supernode; the viewer shows its word.
TEST(ProblemWatch, SaysWhetherTheSupernodeIsReached) {
    using Wait = wt::SupernodeWait;
    // Moves the state from None to Asked at first, and to NotReached when it comes again with no
    // answer in between.
    const std::string ask =
        stamp + "[edge.c:1221] send REGISTER_SUPER to supernode [127.0.0.1:10090] asking for IP address";
    const std::string ack = stamp + "[edge.c:1232] received REGISTER_SUPER_ACK from supernode for IP address asignment";
    const std::string ok = stamp + "[edge_utils.c:2508] [OK] edge <<< ================ >>> supernode";
    // The table of signs gives this line none, yet the watch takes it as the end of the wait:
    // after ask and this line the state is None.
    const std::string address =
        stamp +
        "[edge.c:1254] created local tap device IP: 10.205.226.187, Mask: 255.255.255.0, MAC: 1A:2B:3C:4D:5E:6F";
    // Leads to NotReached without any request before it.
    const std::string resolve = stamp +
                                "[n2n.c:288] WARNING: supernode2sock fails to resolve supernode host "
                                "sn.kestrune.invalid, -2: Name or service not known";
    // Puts a device failure in front of the supernode's problem. The state then falls back from
    // NotReached to Asked: a request is still open, but the supernode is no longer what is
    // reported.
    const std::string tap =
        stamp + "[tuntap_linux.c:136] ERROR: tuntap ioctl(TUNSETIFF, IFF_TAP) error: Operation not permitted[-1]";
    // The state is read once, after the last line, so a case checks where the lines lead and not
    // the states on the way.
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        Wait says;
    };
    // Trace of ask, ask, ack: Asked after the first line, NotReached after the second, None after
    // the answer. An acknowledgement, the OK line and the address line each end the wait.
    const std::vector<Case> cases = {
        {"nothing yet", {}, Wait::None},
        {"asked once", {ask}, Wait::Asked},
        {"answered", {ask, ack}, Wait::None},
        {"registered", {ask, ok}, Wait::None},
        {"its address came", {ask, address}, Wait::None},
        {"asked again unanswered", {ask, ask}, Wait::NotReached},
        {"answered at last", {ask, ask, ack}, Wait::None},
        {"its name does not resolve", {resolve}, Wait::NotReached},
        {"a failure of the device says more", {ask, ask, tap}, Wait::Asked},
    };
    for (const auto& c : cases) {
        wt::ProblemWatch w(here());
        // The reports are dropped on purpose; ShowsTheProblemThatExplainsTheFailureBest checks
        // them.
        for (const auto& line : c.lines) (void)w.saw_line(wt::read_line(line));
        EXPECT_EQ(w.supernode(), c.says) << c.what;
    }
}

TEST(ProblemWatch, NamesTheEdgeAsAShellTakesIt) {
    // The folder has a space in its name, so the plain path and the quoted one in the last field
    // differ. The command in the message must use the quoted one, or a shell would split the path
    // into two arguments.
    wt::ProblemWatch w({"/home/ann/my vpn", "/home/ann/my vpn/edge", "edge", "'/home/ann/my vpn/edge'"});
    const std::string line =
        stamp + "[tuntap_linux.c:136] ERROR: tuntap ioctl(TUNSETIFF, IFF_TAP) error: Operation not permitted[-1]";
    const auto r = w.saw_line(wt::read_line(line));
    // Checks both the report and the problem in it before the next line reads through them; ASSERT
    // leaves the test if either is absent.
    ASSERT_TRUE(r && r->problem);
    // The text searched for runs on to ", then", so it also proves that the closing quote comes
    // right after the path.
    EXPECT_NE(r->problem->text.find("sudo setcap cap_net_admin+ep '/home/ann/my vpn/edge', then"), std::string::npos)
        << r->problem->text;
}

}  // namespace
