#pragma once
#include <imgui.h>

#include <memory>
#include <optional>
#include <vector>

#include "main/fonts/system/font_face.hpp"

namespace kestrune_gui {

// One glyph drawn at a pixel height: coverage, one byte a pixel, in rows of
// `width`; placed from the pen on the baseline.
struct GlyphBitmap {
    int width = 0, height = 0;
    int left = 0, top = 0;  // of the top-left corner; top < 0 is above the baseline
    float advance = 0.0f;   // how far the pen moves on
    std::vector<unsigned char> coverage;
};

// A font file checked with the reader ImGui builds its atlas with. ImGui
// aborts on a file it cannot read, so every font goes through here before it
// reaches the atlas.
class FontFile {
public:
    // Nullopt when the file is missing, unreadable or not a font with that face.
    // `read` copies the file into memory, `map` maps it (cheap for large files).
    static std::optional<FontFile> read(const FontFace& face);
    static std::optional<FontFile> map(const FontFace& face);

    FontFile(FontFile&&) noexcept;
    FontFile& operator=(FontFile&&) noexcept;
    ~FontFile();

    bool has_glyph(char32_t c) const;

    // The glyph for `c` at `pixel_height` (scaled as the atlas scales its
    // fonts); nullopt when the font lacks it or it is larger than the limits.
    std::optional<GlyphBitmap> draw(char32_t c, float pixel_height, int max_width, int max_height) const;

    // Hands the font to the atlas with `config` (its size, merge mode, target
    // font) and `ranges`, which must outlive the atlas's next build.
    ImFont* add_to(ImFontAtlas& atlas, float size_pixels, const ImFontConfig& config, const ImWchar* ranges) &&;

private:
    struct Data;
    explicit FontFile(std::unique_ptr<Data> data);
    static std::optional<FontFile> check(std::unique_ptr<Data> data);
    std::unique_ptr<Data> data_;
};

}  // namespace kestrune_gui
