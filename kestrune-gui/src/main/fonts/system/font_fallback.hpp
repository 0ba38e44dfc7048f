#pragma once
#include <memory>
#include <optional>

#include "main/fonts/system/font_face.hpp"

namespace kestrune_gui {

// Finds installed scalable fonts by what they can show. Made once for the
// window (fonts installed later are not seen): it remembers the fonts it has
// found and asks them first, so that most look-ups are quick.
class FontFallback {
public:
    FontFallback();
    ~FontFallback();
    FontFallback(const FontFallback&) = delete;
    FontFallback& operator=(const FontFallback&) = delete;

    // The system's sans-serif text font.
    std::optional<FontFace> text_face();
    // A font that has a glyph for `c`.
    std::optional<FontFace> face_for(char32_t c);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kestrune_gui
