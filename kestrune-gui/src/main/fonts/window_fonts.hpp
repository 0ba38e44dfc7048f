#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <imgui.h>

#include "main/fonts/system/font_face.hpp"
#include "main/fonts/font_file.hpp"
#include "main/fonts/glyph_cells.hpp"
#include "main/fonts/glyph_requests.hpp"

namespace kestrune_gui {

class FontFallback;

// What the atlas holds now.
struct FontAtlasStats {
    int glyphs = 0;  // in the window's font
    int width = 0;
    int height = 0;
    int extra_glyphs = 0;             // added for characters the shown text asked for
    int extra_fonts = 0;              // the fonts those come from
    int builds = 0;                   // whole-atlas builds so far
    double build_milliseconds = 0.0;  // the last one
};

// Pixels for a rectangle of the atlas texture: RGBA as ImGui packs it, in
// rows of `width`.
struct TexturePatch {
    int x = 0, y = 0, width = 0, height = 0;
    const std::uint32_t* rgba = nullptr;
};

// The window's font atlas: the platform's fonts (load_fonts) at the content
// scale, plus an area of its texture kept for glyphs of the characters the
// shown text needs beyond them. Those are drawn a few at a time between
// frames and merged into the first font, without building the atlas again.
// When the area is full, glyphs the last frame did not use give way, the
// longest unused first; for text in view, so do glyphs used only out of view.
// Past the bounds below, characters show as the replacement glyph.
class WindowFonts {
public:
    // The bounds on what outside text can add.
    static constexpr int max_extra_glyphs = 2048;
    static constexpr int max_area_width = 2048, max_area_height = 1024;  // pixels
    static constexpr int max_cells_per_glyph = 4;
    static constexpr char32_t max_extra_code_point = 0x3FFFF;  // the lookup table grows with it
    // Time spent adding glyphs between two frames, at most (and one glyph).
    static constexpr auto glyph_time_budget = std::chrono::microseconds(2000);

    using TextureWriter = std::function<void(const ImFontAtlas&, const TexturePatch&)>;

    WindowFonts();
    ~WindowFonts();
    WindowFonts(const WindowFonts&) = delete;
    WindowFonts& operator=(const WindowFonts&) = delete;

    // Builds io.Fonts anew for `scale`, without added glyphs. The texture
    // must be made anew afterwards.
    void build(ImGuiIO& io, float scale);
    bool needs_build(float scale) const { return scale != scale_; }

    // Between frames: adds glyphs for what the last frame asked for, writing
    // their pixels into the atlas texture through `write`. True while glyphs
    // are being filled in: some were added or dropped, or some were left for
    // the next frame; the frames that show them should follow soon.
    bool add_missing_glyphs(const ImFontAtlas& atlas, const TextureWriter& write,
                            std::chrono::microseconds budget = glyph_time_budget);

    GlyphRequests& requests() { return requests_; }
    const GlyphRequests& requests() const { return requests_; }
    const FontAtlasStats& stats() const { return stats_; }

private:
    struct Extra {
        ImFontGlyph glyph;
        int first_cell = 0, cells = 0;
        FontFace face;
        // The last steps whose frame used it, and used it in view.
        std::uint64_t used_at = 0, in_view_at = 0;
        bool dropped = false;
    };
    struct Source {
        FontFace face;
        FontFile file;
    };
    struct Drawn {
        Extra extra;
        GlyphBitmap bitmap;
    };
    enum class Outcome { added, refused, no_room };

    // Notes which added glyphs the last frame used, and used in view.
    void record_uses();
    // Adds the missing glyphs, those in view first, within the time budget.
    bool add_glyphs(const GlyphRequests::Missing& missing, const ImFontAtlas& atlas, const TextureWriter& write,
                    std::chrono::microseconds budget);
    Outcome add(char32_t c, bool in_view, const ImFontAtlas& atlas, const TextureWriter& write);
    std::optional<Drawn> draw(char32_t c);
    const FontFile* source_for(const FontFace& face);
    bool make_room(bool in_view);
    std::optional<int> take_cells(int cells, bool in_view);
    void place(Drawn& d, int first_cell, const ImFontAtlas& atlas, const TextureWriter& write);
    void publish();
    void count();

    std::unique_ptr<FontFallback> fallback_;
    GlyphRequests requests_;
    float scale_ = 0.0f;
    FontAtlasStats stats_;

    ImFont* font_ = nullptr;  // the window's font, with the added glyphs
    int base_glyphs_ = 0;     // its own glyphs come first, then the added ones
    float pixel_height_ = 0.0f, ascent_ = 0.0f;
    int area_x_ = 0, area_y_ = 0;  // the kept area's place in the texture
    ImVec2 uv_scale_{};
    GlyphCells cells_;
    std::vector<Extra> extras_;
    std::vector<Source> sources_;        // mapped font files, the last used first
    int live_extras_ = 0;                // not dropped
    std::vector<std::uint32_t> pixels_;  // one glyph's cells on their way to the texture
    std::uint64_t step_ = 0;
    // Glyphs that may give way this step, the longest unused (or out of view) last.
    std::optional<std::vector<std::size_t>> unused_, out_of_view_;
    bool reported_full_ = false;
};

}  // namespace kestrune_gui
