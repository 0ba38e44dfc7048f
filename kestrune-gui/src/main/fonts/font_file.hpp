#pragma once
#include <imgui.h>

#include <memory>
#include <optional>

#include "main/fonts/font_face.hpp"

namespace kestrune_gui {

// A font file read into memory and checked with the reader ImGui builds its
// atlas with. ImGui aborts on a file it cannot read, so every font goes
// through here before it reaches the atlas.
class FontFile {
public:
    // Nullopt when the file is missing, unreadable or not a font with that face.
    static std::optional<FontFile> read(const FontFace& face);

    FontFile(FontFile&&) noexcept;
    FontFile& operator=(FontFile&&) noexcept;
    ~FontFile();

    bool has_glyph(char32_t c) const;

    // Hands the font to the atlas with `config` (its size, merge mode, target
    // font) and `ranges`, which must outlive the atlas's next build.
    ImFont* add_to(ImFontAtlas& atlas, float size_pixels, const ImFontConfig& config, const ImWchar* ranges) &&;

private:
    struct Data;
    explicit FontFile(std::unique_ptr<Data> data);
    std::unique_ptr<Data> data_;
};

}  // namespace kestrune_gui
