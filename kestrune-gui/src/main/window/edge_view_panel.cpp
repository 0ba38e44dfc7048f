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

void draw_edge_view(const worker_thread::EdgeView& view, std::int64_t now, Frame& frame) {
    ImGui::Separator();
    for (const auto& line : edge_view_lines(view)) cell(line, frame);
    if (!view.answering || view.peers.empty()) return;

    // Only the rows in sight are laid out: thousands of peers cost what a screenful does.
    constexpr ImGuiTableFlags flags = ImGuiTableFlags_ScrollX | ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg |
                                      ImGuiTableFlags_SizingFixedFit;
    if (!ImGui::BeginTable("peers", 4, flags, ImVec2(0.0f, 0.0f))) return;
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(view.peers.size()));
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const PeerRowText row = peer_row_text(view.peers[static_cast<std::size_t>(i)], now);
            ImGui::TableNextRow();
            for (const std::string* text : {&row.address, &row.description, &row.path, &row.seen}) {
                ImGui::TableNextColumn();
                cell(*text, frame);
            }
        }
    }
    ImGui::EndTable();
}

}  // namespace kestrune_gui
