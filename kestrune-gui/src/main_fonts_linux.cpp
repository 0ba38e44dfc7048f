#include <imgui.h>

#include <cmath>

#include "main_font_fallback.hpp"
#include "main_font_file.hpp"
#include "main_fonts.hpp"

namespace kestrune_gui {

namespace {

// The window's own emoji: the cross mark and the loudspeaker.
constexpr char32_t cross_mark = 0x274C, loudspeaker = 0x1F4E2;

// What the atlas holds from the start; other characters are added when shown.
constexpr ImWchar text_ranges[] = {
    0x0020, 0x017F,                  // Latin, Latin-1, Latin Extended-A
    0x0370, 0x03FF,                  // Greek
    0x0400, 0x04FF,                  // Cyrillic
    0x2000, 0x206F,                  // general punctuation
    cross_mark, cross_mark,          // the emoji, when the text font has them
    0xFFFD, 0xFFFD,                  // replacement character
    loudspeaker, loudspeaker, 0,
};
// The emoji the text font lacks, from one font when it has both.
constexpr ImWchar both_emoji[] = {cross_mark, cross_mark, loudspeaker, loudspeaker, 0};
constexpr ImWchar cross_mark_only[] = {cross_mark, cross_mark, 0};
constexpr ImWchar loudspeaker_only[] = {loudspeaker, loudspeaker, 0};

void merge(ImFontAtlas& atlas, ImFont* into, const FontFace& face, float size, const ImWchar* ranges) {
    auto file = FontFile::read(face);
    if (!file) return;
    ImFontConfig merged;
    merged.MergeMode = true;
    merged.DstFont = into;
    std::move(*file).add_to(atlas, size, merged, ranges);
}

}  // namespace

void load_fonts(ImGuiIO& io, float scale) {
    const float size = std::round(font_size_points * scale);
    FontFallback fonts;
    ImFont* text = nullptr;
    auto text_face = fonts.text_face();
    if (text_face)
        if (auto file = FontFile::read(*text_face))
            text = std::move(*file).add_to(*io.Fonts, size, ImFontConfig(), text_ranges);
    if (!text) {
        text_face.reset();
        ImFontConfig builtin;
        builtin.SizePixels = std::round(13.0f * scale);
        text = io.Fonts->AddFontDefault(&builtin);
    }
    // face_for asks the text font first: when it has an emoji, that is already in.
    auto cross_face = fonts.face_for(cross_mark);
    auto loudspeaker_face = fonts.face_for(loudspeaker);
    if (text_face && cross_face == text_face) cross_face.reset();
    if (text_face && loudspeaker_face == text_face) loudspeaker_face.reset();
    if (cross_face && cross_face == loudspeaker_face) {
        merge(*io.Fonts, text, *cross_face, size, both_emoji);
    } else {
        if (cross_face) merge(*io.Fonts, text, *cross_face, size, cross_mark_only);
        if (loudspeaker_face) merge(*io.Fonts, text, *loudspeaker_face, size, loudspeaker_only);
    }
}

}  // namespace kestrune_gui
