// The state of one reply, over any sequence of datagrams: it is usable only
// from a begin of its tag and command until its end, never after an error; it
// holds nothing before its begin; and it never keeps more than its bounds,
// whatever the rows say.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <string>

#include "edge_rows.hpp"
#include "fuzz_check.hpp"
#include "worker_thread/edge_view/management_reply.hpp"

using kestrune_fuzz::check;
namespace wt = kestrune_gui::worker_thread;

namespace {

constexpr std::array<const char*, 3> tags = {"7", "8", "70"};
constexpr std::array<wt::ManagementCommand, 3> commands = {
    wt::ManagementCommand::Timestamps, wt::ManagementCommand::Edges, wt::ManagementCommand::Packetstats};

// The reply's states as its header describes them, driven by what the datagram reader reads.
struct Model {
    enum State { Waiting, Rows, Complete, Failed } state = Waiting;
    std::size_t rows = 0;        // rows taken while rows count
    std::size_t unreadable = 0;  // datagrams unreadable while rows count

    bool take(const std::optional<wt::ReplyDatagram>& read, std::string_view command) {
        if (!read) {
            if (state == Rows) ++unreadable;
            return false;
        }
        if (read->tag != "7") return false;
        if (state == Complete || state == Failed) return true;
        if (read->type == "error")
            state = Failed;
        else if (read->type == "begin") {
            const auto* cmd = read->text("cmd");
            state = state == Waiting && cmd && *cmd == command ? Rows : Failed;
        } else if (read->type == "end")
            state = state == Rows ? Complete : Failed;
        else if (read->type == "row" && state == Rows)
            ++rows;
        return true;
    }
};

std::string datagram_from(FuzzedDataProvider& in) {
    const std::string tag = tags[in.ConsumeIntegralInRange<std::size_t>(0, tags.size() - 1)];
    const std::string cmd(wt::command_name(commands[in.ConsumeIntegralInRange<std::size_t>(0, 2)]));
    switch (in.ConsumeIntegralInRange(0, 7)) {
        case 0: return kestrune_fuzz::begin_datagram(tag, cmd);
        case 1: return kestrune_fuzz::end_datagram(tag, cmd);
        case 2: return "{\"_tag\":\"" + tag + "\",\"_type\":\"error\",\"error\":\"unknowncmd\"}\n";
        case 3: return kestrune_fuzz::edge_row_from(in).printed(tag, in);
        case 4:
            return "{\"_tag\":\"" + tag + "\",\"_type\":\"row\",\"start_time\":1797445600,\"last_super\":" +
                   std::to_string(in.ConsumeIntegral<std::int64_t>()) + ",\"last_p2p\":0}\n";
        case 5:
            return "{\"_tag\":\"" + tag + "\",\"_type\":\"row\",\"type\":\"" + (in.ConsumeBool() ? "p2p" : "super") +
                   "\",\"tx_pkt\":" + std::to_string(in.ConsumeIntegral<std::uint64_t>()) +
                   ",\"rx_pkt\":" + std::to_string(in.ConsumeIntegral<std::uint64_t>()) + "}\n";
        default: return in.ConsumeRandomLengthString(300);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const auto command = commands[in.ConsumeIntegralInRange<std::size_t>(0, 2)];
    wt::ManagementReply reply(command, "7");
    Model model;
    // Up to 1200 datagrams, enough to pass the bound of peers kept twice.
    int budget = 1200;
    while (budget > 0 && in.remaining_bytes() > 0) {
        const std::string datagram = datagram_from(in);
        // Now and then one datagram many times: past the bound of peers kept.
        const int times =
            std::min(budget, in.ConsumeIntegralInRange(0, 15) == 0 ? in.ConsumeIntegralInRange(1, 700) : 1);
        budget -= times;
        for (int i = 0; i < times; ++i) {
            const bool ours = reply.take(datagram);
            check(ours == model.take(wt::read_reply_datagram(datagram), wt::command_name(command)),
                  "a datagram is taken exactly when it is of this request");
        }
        check(reply.complete() == (model.state == Model::Complete), "complete only after begin, then end");
        check(reply.finished() == (model.state == Model::Complete || model.state == Model::Failed),
              "finished when complete or failed");
        check(reply.usable() == (model.state == Model::Complete || model.state == Model::Rows),
              "usable only between its begin and its end");
    }
    const bool begun = model.state == Model::Rows || model.state == Model::Complete || model.rows || model.unreadable;
    if (const auto* edges = std::get_if<wt::EdgesReply>(&reply.content())) {
        check(edges->peers.size() <= wt::max_peer_rows, "no more peers than the bound");
        check(edges->peers.size() + edges->left_out == model.rows + model.unreadable, "every row kept or counted");
        check(begun || edges->peers.empty(), "nothing before the begin");
        for (const auto& peer : edges->peers) {
            check(peer.last_seen >= 0, "times are not negative");
            check(kestrune_fuzz::drawable(peer.description) && kestrune_fuzz::drawable(peer.address),
                  "texts fit to draw");
            // Each byte kept may become a 3-byte replacement.
            check(peer.description.size() <= 3 * wt::max_description_bytes, "descriptions within their bound");
            check(peer.address.size() <= 3 * wt::max_address_bytes, "addresses within their bound");
        }
    } else if (const auto* timestamps = std::get_if<wt::TimestampsReply>(&reply.content())) {
        check(timestamps->last_super >= 0, "times are not negative");
        check(begun || timestamps->last_super == 0, "nothing before the begin");
    } else {
        const auto& stats = std::get<wt::PacketstatsReply>(reply.content());
        check(begun || (stats.sent == 0 && stats.received == 0), "nothing before the begin");
    }
    return 0;
}
