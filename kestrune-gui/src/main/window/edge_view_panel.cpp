#include "main/window/edge_view_panel.hpp"

#include <imgui.h>

#include <string_view>

#include "main/window/edge_view_text.hpp"
#include "main/fonts/glyph_requests.hpp"
#include "main/window/frame.hpp"

namespace kestrune_gui {

namespace {

void cell(std::string_view text, Frame& frame) {
    if (frame.glyphs) frame.glyphs->note(text, *ImGui::GetFont());
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
}

}  // namespace

void draw_edge_view(const worker_thread::EdgeView& view, const worker_thread::EdgeProblem* problem, std::int64_t now,
                    Frame& frame) {
    ImGui::Separator();
    for (const auto& line : edge_view_lines(view, problem)) cell(line, frame);
    if (!view.answering || view.peers.empty()) return;

    // Two lines a peer, so that its address and name fit the panel's default
    // width: the address over how it is reached, the name over when it was seen.
    // Only the rows in sight are laid out: thousands of peers cost what a screenful does.
    constexpr ImGuiTableFlags flags =
        ImGuiTableFlags_ScrollX | ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit;
    if (!ImGui::BeginTable("peers", 2, flags, ImVec2(0.0f, 0.0f))) return;
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(view.peers.size()));
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const PeerRowText row = peer_row_text(view.peers[static_cast<std::size_t>(i)], now);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            cell(row.address, frame);
            cell(row.path, frame);
            ImGui::TableNextColumn();
            cell(row.description, frame);
            cell(row.seen, frame);
        }
    }
    ImGui::EndTable();
}

}  // namespace kestrune_gui
