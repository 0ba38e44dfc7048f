/*
 * Collects the characters drawn text needs and the font lacks, until take hands over the whole
 * set.
 */
#include "main/fonts/glyphs.hpp"

#include <imgui.h>
#include <imgui_internal.h>

namespace kestrune_gui {

void GlyphRequests::note(std::string_view text, const ImFont& font) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        // Printable ASCII is always in the atlas; most text is nothing else.
        if (static_cast<unsigned char>(*p) < 0x80) {
            ++p;
            continue;
        }
        unsigned int c = 0;
        p += ImTextCharFromUtf8(&c, p, end);
        if (font.FindGlyphNoFallback(static_cast<ImWchar>(c))) continue;
        // take leaves wanted_ filled, so a character that stays missing raises pending_ once and
        // not again on every later note.
        if (wanted_.insert(static_cast<char32_t>(c)).second) pending_ = true;
    }
}

const std::set<char32_t>& GlyphRequests::take() {
    pending_ = false;
    return wanted_;
}

}  // namespace kestrune_gui
