// Fonts found through fontconfig.
#include <fontconfig/fontconfig.h>

#include <cstring>
#include <vector>

#include "main/fonts/system/font_fallback.hpp"

namespace kestrune_gui {

namespace {

struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct CharSetDeleter {
    void operator()(FcCharSet* c) const { FcCharSetDestroy(c); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
struct ConfigDeleter {
    void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;
using CharSet = std::unique_ptr<FcCharSet, CharSetDeleter>;

// Outline fonts that the atlas's TrueType reader can draw: no bitmap and no
// colour fonts (Noto Color Emoji is both).
bool drawable(FcPattern* font) {
    // FcPatternGetBool leaves its output alone when the property is absent. A font must state that
    // it is scalable, while a missing outline or colour property does not rule it out.
    FcBool scalable = FcFalse, outline = FcFalse, color = FcFalse;
    if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable) return false;
    if (FcPatternGetBool(font, FC_OUTLINE, 0, &outline) == FcResultMatch && !outline) return false;
    if (FcPatternGetBool(font, FC_COLOR, 0, &color) == FcResultMatch && color) return false;
    // The string belongs to the pattern and must not be freed. Scalable formats other than these
    // two, such as Type 1, are turned down here.
    FcChar8* format = nullptr;
    if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch) return false;
    const char* f = reinterpret_cast<const char*>(format);
    return std::strcmp(f, "TrueType") == 0 || std::strcmp(f, "CFF") == 0;
}

// Turns a fontconfig pattern into a file and face index, copying the path so that the result
// outlives the pattern. Without a file there is no face; without an index the first face is meant.
std::optional<FontFace> face_of(FcPattern* font) {
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) return std::nullopt;
    if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    // The upper bits name an instance of a variable font, which the reader cannot pick.
    if (index >> 16) return std::nullopt;
    return FontFace{reinterpret_cast<const char*>(file), index & 0xFFFF};
}

}  // namespace

struct FontFallback::Impl {
    // A font that an earlier search returned, with its character set, so that face_for can test it
    // without sorting all fonts again.
    struct Found {
        FontFace face;
        CharSet chars;
    };
    // A configuration of our own, released whole: the process-wide one that
    // FcInit makes is never freed.
    std::unique_ptr<FcConfig, ConfigDeleter> config{FcInitLoadConfigAndFonts()};
    std::vector<Found> found;

    // The best sans-serif font for `c`, in fontconfig's order of preference.
    std::optional<FontFace> search(char32_t c) {
        if (!config) return std::nullopt;
        Pattern pattern(FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif")));
        CharSet wanted(FcCharSetCreate());
        // Allocation may fail in any of these calls; the search then counts as finding nothing.
        if (!pattern || !wanted || !FcCharSetAddChar(wanted.get(), c)) return std::nullopt;
        FcPatternAddCharSet(pattern.get(), FC_CHARSET, wanted.get());
        FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
        // Both substitutions must run before the sort: they apply the user's configuration, which
        // may put other families behind sans-serif, and fill in the defaults that matching relies
        // on.
        FcConfigSubstitute(config.get(), pattern.get(), FcMatchPattern);
        FcDefaultSubstitute(pattern.get());
        FcResult result = FcResultNoMatch;
        // The sort only ranks fonts by closeness, so the first may still lack the character; hence
        // the loop tests each one. FcFalse keeps fonts in the list even when earlier ones cover
        // all their characters.
        std::unique_ptr<FcFontSet, FontSetDeleter> fonts(
            FcFontSort(config.get(), pattern.get(), FcFalse, nullptr, &result));
        if (!fonts) return std::nullopt;
        for (int i = 0; i < fonts->nfont; ++i) {
            FcPattern* font = fonts->fonts[i];
            FcCharSet* chars = nullptr;
            if (FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch || !FcCharSetHasChar(chars, c))
                continue;
            if (!drawable(font)) continue;
            auto face = face_of(font);
            if (!face) continue;
            // The character set belongs to the font's pattern; FcCharSetCopy takes a reference of
            // its own, which CharSet gives up later.
            found.push_back({*face, CharSet(FcCharSetCopy(chars))});
            return face;
        }
        return std::nullopt;
    }
};

FontFallback::FontFallback() : impl_(std::make_unique<Impl>()) {}
FontFallback::~FontFallback() = default;

std::optional<FontFace> FontFallback::text_face() { return impl_->search('A'); }

std::optional<FontFace> FontFallback::face_for(char32_t c) {
    // Fonts are asked in the order they were found, so after text_face the text font comes before
    // later finds, even where fontconfig would prefer another font for this character.
    for (const auto& f : impl_->found)
        if (FcCharSetHasChar(f.chars.get(), c)) return f.face;
    return impl_->search(c);
}

}  // namespace kestrune_gui
