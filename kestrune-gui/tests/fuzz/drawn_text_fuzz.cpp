// What the window draws from outside text (the version, a peer's address and
// description, the edge's own address and its lines, as the records bring
// them) is valid UTF-8 without control characters, whatever the text.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "fuzz_check.hpp"
#include "main/window/edge_view_text.hpp"
#include "main/window/update_text.hpp"
#include "messages/to_main.hpp"
#include "text/shown_text.hpp"

using kestrune_fuzz::check;
namespace kg = kestrune_gui;
namespace wt = kestrune_gui::worker_thread;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string first = in.ConsumeRandomLengthString(200);
    const std::string second = in.ConsumeRemainingBytesAsString();

    const auto version = kg::update_text(std::optional<wt::UpdateInfo>(wt::UpdateInfo{first}));
    check(version && kestrune_fuzz::drawable(*version), "the version row is drawable");

    const auto row = kg::peer_row_text(wt::PeerView{first, second, false, 0}, 0);
    check(kestrune_fuzz::drawable(row.address) && kestrune_fuzz::drawable(row.description), "a peer's row is drawable");

    wt::EdgeView view;
    view.answering = true;
    view.address = second;
    for (const auto& line : kg::edge_view_lines(view))
        check(kestrune_fuzz::drawable(line), "the view's lines are drawable");

    // The output pane draws a line as the worker made it.
    const wt::ToMain::OutputLine line(second);
    check(kestrune_fuzz::drawable(line.shown()), "an output line is drawable");
    check(line.shown() == kestrune_gui::shown_text(second), "an output line is drawn as shown_text makes it");
    return 0;
}
