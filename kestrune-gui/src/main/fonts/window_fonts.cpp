#include "main/fonts/window_fonts.hpp"

#include <map>
#include <optional>

#include "log/logger.hpp"
#include "main/fonts/font_fallback.hpp"
#include "main/fonts/font_file.hpp"
#include "main/fonts/fonts.hpp"
#include "main/log_target.hpp"

namespace kestrune_gui {

void WindowFonts::build(ImGuiIO& io, float scale, std::chrono::steady_clock::time_point now) {
    const auto start = std::chrono::steady_clock::now();
    ImFontAtlas& atlas = *io.Fonts;
    atlas.Clear();
    ranges_.clear();
    load_fonts(io, scale);
    if (atlas.Fonts.empty()) atlas.AddFontDefault();
    ImFont* main_font = atlas.Fonts[0];
    const float size = atlas.ConfigData[0].SizePixels;

    std::map<FontFace, std::vector<ImWchar>> by_face;
    std::optional<FontFallback> fallback;  // only when there is something to look for
    for (char32_t c : requests_.take()) {
        if (unavailable_.contains(c)) continue;
        if (!fallback) fallback.emplace();
        if (auto face = fallback->face_for(c)) {
            by_face[*face].insert(by_face[*face].end(), {ImWchar(c), ImWchar(c)});
        } else {
            unavailable_.insert(c);
        }
    }
    int extra = 0;
    for (auto& [face, ranges] : by_face) {
        auto file = FontFile::read(face);
        if (!file) {
            for (std::size_t i = 0; i < ranges.size(); i += 2) unavailable_.insert(ranges[i]);
            continue;
        }
        ranges.push_back(0);
        ranges_.push_back(std::move(ranges));
        ImFontConfig merged;
        merged.MergeMode = true;
        merged.DstFont = main_font;
        std::move(*file).add_to(atlas, size, merged, ranges_.back().data());
        ++extra;
    }
    if (!atlas.Build()) {
        atlas.Clear();
        ranges_.clear();
        atlas.AddFontDefault();
        atlas.Build();
        extra = 0;
    }

    scale_ = scale;
    built_at_ = now;
    stats_ = FontAtlasStats{};
    for (const ImFont* font : atlas.Fonts) stats_.glyphs += font->Glyphs.Size;
    stats_.width = atlas.TexWidth;
    stats_.height = atlas.TexHeight;
    stats_.extra_fonts = extra;
    stats_.build_milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    LOG_DEBUG(log_target, "font atlas built: ", stats_.glyphs, " glyphs, ", stats_.width, "x", stats_.height,
              " pixels, ", extra, " extra fonts, ", stats_.build_milliseconds, " ms");
}

bool WindowFonts::needs_build(float scale, std::chrono::steady_clock::time_point now) const {
    return scale != scale_ || (requests_.pending() && now - built_at_ >= min_rebuild_interval);
}

}  // namespace kestrune_gui
