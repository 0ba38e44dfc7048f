/*
 * Fills the atlas with a text font and then merges in the emoji it lacks. The text font has to be
 * added first, because each merge needs it as its target.
 */
#include <imgui.h>

#include <cmath>

#include "main/fonts/system/font_fallback.hpp"
#include "main/fonts/font_file.hpp"
#include "main/fonts/font_ranges.hpp"
#include "main/fonts/system/load_fonts.hpp"

namespace kestrune_gui {

namespace {

using namespace font_ranges;

// A font that cannot be read is skipped, leaving its emoji out of the atlas.
void merge(ImFontAtlas& atlas, ImFont* into, const FontFace& face, float size, const ImWchar* ranges) {
    auto file = FontFile::read(face);
    if (!file) return;
    ImFontConfig merged;
    merged.MergeMode = true;
    merged.DstFont = into;
    std::move(*file).add_to(atlas, size, merged, ranges);
}

}  // namespace

void load_fonts(ImGuiIO& io, float scale, FontFallback& fonts) {
    // Whole pixel sizes: at a scale of 1.5, 22.5 becomes 23, and the built-in font's 19.5 becomes
    // 20.
    const float size = std::round(font_size_points * scale);
    ImFont* text = nullptr;
    auto text_face = fonts.text_face();
    if (text_face)
        if (auto file = FontFile::read(*text_face))
            text = std::move(*file).add_to(*io.Fonts, size, ImFontConfig(), font_ranges::text);
    if (!text) {
        // The chosen face did not load, so an emoji found in it must not count as already in the
        // atlas.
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
    // One merge with both ranges reads a shared file once instead of twice.
    if (cross_face && cross_face == loudspeaker_face) {
        merge(*io.Fonts, text, *cross_face, size, both_emoji);
    } else {
        if (cross_face) merge(*io.Fonts, text, *cross_face, size, cross_mark_only);
        if (loudspeaker_face) merge(*io.Fonts, text, *loudspeaker_face, size, loudspeaker_only);
    }
}

}  // namespace kestrune_gui
