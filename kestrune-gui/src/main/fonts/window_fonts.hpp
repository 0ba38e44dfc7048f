#pragma once
#include <chrono>
#include <set>
#include <vector>

#include <imgui.h>

#include "main/fonts/glyphs.hpp"

namespace kestrune_gui {

// What the last atlas build made.
struct FontAtlasStats {
    int glyphs = 0;
    int width = 0;
    int height = 0;
    int extra_fonts = 0;  // fonts added for characters the text asked for
    double build_milliseconds = 0.0;
};

// The window's font atlas: the platform's fonts (load_fonts) at the content
// scale, plus, merged into the first font, installed fonts for the characters
// the shown text needs beyond them.
class WindowFonts {
public:
    // New characters wait at least this long after a build, so that a stream
    // of new text does not rebuild the atlas every frame.
    static constexpr auto min_rebuild_interval = std::chrono::milliseconds(250);

    // Rebuilds io.Fonts for `scale`. The texture must be made anew afterwards.
    void build(ImGuiIO& io, float scale, std::chrono::steady_clock::time_point now);
    bool needs_build(float scale, std::chrono::steady_clock::time_point now) const;

    GlyphRequests& requests() { return requests_; }
    const GlyphRequests& requests() const { return requests_; }
    const FontAtlasStats& stats() const { return stats_; }

private:
    GlyphRequests requests_;
    std::set<char32_t> unavailable_;  // no installed font has them
    std::vector<std::vector<ImWchar>> ranges_;  // read by the atlas whenever it builds
    float scale_ = 0.0f;
    std::chrono::steady_clock::time_point built_at_{};
    FontAtlasStats stats_;
};

}  // namespace kestrune_gui
