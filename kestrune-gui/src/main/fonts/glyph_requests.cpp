#include "main/fonts/glyph_requests.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace kestrune_gui {

namespace {

// Whether text written at the cursor now lands inside the window's clip
// rectangle; outside any window (no frame running), everything counts.
bool cursor_in_view() {
    const ImGuiContext* context = ImGui::GetCurrentContext();
    if (!context || !context->CurrentWindow) return true;
    return ImGui::IsRectVisible(ImVec2(1.0f, ImGui::GetTextLineHeight()));
}

}  // namespace

void GlyphRequests::note(std::string_view text, const ImFont& font) {
    const char* p = text.data();
    const char* const end = p + text.size();
    std::optional<bool> in_view;  // looked up once a character needs it
    while (p < end) {
        // Printable ASCII is always in the atlas; most text is nothing else.
        if (static_cast<unsigned char>(*p) < 0x80) {
            ++p;
            continue;
        }
        unsigned int c = 0;
        p += ImTextCharFromUtf8(&c, p, end);
        const ImFontGlyph* g = font.FindGlyphNoFallback(static_cast<ImWchar>(c));
        if (g && &font != font_) continue;
        if (!g && refused(c)) continue;
        if (!in_view) in_view = cursor_in_view();
        if (g) {
            const auto i = g - font.Glyphs.Data - first_;
            if (i >= 0 && std::size_t(i) < uses_.size()) {
                Use& use = uses_[std::size_t(i)];
                use = std::max(use, *in_view ? used_in_view : used);
            }
        } else {
            ask(c, *in_view);
        }
    }
}

void GlyphRequests::ask(char32_t c, bool in_view) {
    const auto it = missing_.find(c);
    if (it == missing_.end()) {
        if (missing_.size() >= max_missing) return;
        missing_.emplace(c, in_view);
    } else if (in_view && !it->second) {
        it->second = true;  // also out of view, earlier: it leaves that list when taken
    } else {
        return;
    }
    (in_view ? waiting_.in_view : waiting_.elsewhere).push_back(c);
}

GlyphRequests::Missing GlyphRequests::take_missing() {
    std::erase_if(waiting_.elsewhere, [&](char32_t c) { return missing_[c]; });
    missing_.clear();
    return std::exchange(waiting_, Missing{});
}

std::vector<GlyphRequests::Use> GlyphRequests::take_uses() {
    std::vector<Use> out(uses_.size(), unused);
    out.swap(uses_);
    return out;
}

void GlyphRequests::track(const ImFont* font, int first, int count) {
    font_ = font;
    first_ = first;
    uses_.assign(std::size_t(count), unused);
}

void GlyphRequests::refuse(char32_t c) {
    if (c >= refused_.size()) refused_.resize(std::size_t(c) + 1, false);
    refused_[c] = true;
}

}  // namespace kestrune_gui
