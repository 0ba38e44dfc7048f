#include "main/fonts/window_fonts.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "log/logger.hpp"
#include "main/fonts/system/font_fallback.hpp"
#include "main/fonts/system/load_fonts.hpp"
#include "main/log_target.hpp"

namespace kestrune_gui {

namespace {

using steady = std::chrono::steady_clock;

// Mapped font files kept at hand for drawing glyphs.
constexpr std::size_t max_sources = 8;

double milliseconds_since(steady::time_point start) {
    return std::chrono::duration<double, std::milli>(steady::now() - start).count();
}

// The texture's width: room for a row of 64 cells of `cell_width` beside
// the atlas's padding pixel, within the bound.
int texture_width_for(int cell_width) {
    int width = 1024;
    while (width < 64 * cell_width + 1 && width < WindowFonts::max_area_width) width *= 2;
    return width;
}

// The kept area's grid for text of `pixel_height`. A cell holds a glyph a
// little taller than a line (marks above and below it) and one empty pixel
// right of and below it, so that filtering never mixes in a neighbour.
GlyphCells grid_for(float pixel_height) {
    const int width = static_cast<int>(std::ceil(pixel_height)) + 1;
    const int height = static_cast<int>(std::ceil(pixel_height * 1.3f)) + 1;
    const int columns = (texture_width_for(width) - 1) / width;
    const int rows =
        std::min((WindowFonts::max_extra_glyphs + columns - 1) / columns, WindowFonts::max_area_height / height);
    return GlyphCells(columns, rows, width, height);
}

}  // namespace

WindowFonts::WindowFonts() = default;
WindowFonts::~WindowFonts() = default;

void WindowFonts::build(ImGuiIO& io, float scale) {
    const auto start = steady::now();
    ImFontAtlas& atlas = *io.Fonts;
    atlas.Clear();
    extras_.clear();
    live_extras_ = 0;
    reported_full_ = false;
    if (!fallback_) fallback_ = std::make_unique<FontFallback>();
    load_fonts(io, scale, *fallback_);
    if (atlas.Fonts.empty()) atlas.AddFontDefault();
    pixel_height_ = atlas.ConfigData[0].SizePixels;

    cells_ = grid_for(pixel_height_);
    const int area_width = cells_.columns() * cells_.cell_width(), area_height = cells_.rows() * cells_.cell_height();
    atlas.TexDesiredWidth = texture_width_for(cells_.cell_width());
    const int area = atlas.AddCustomRectRegular(area_width, area_height);
    const bool built = atlas.Build();
    const ImFontAtlasCustomRect* rect = built ? atlas.GetCustomRectByIndex(area) : nullptr;
    if (rect && rect->IsPacked()) {
        area_x_ = rect->X;
        area_y_ = rect->Y;
    } else if (built) {
        cells_ = GlyphCells();  // no room kept: only the atlas's own glyphs
    } else {
        atlas.Clear();
        atlas.TexDesiredWidth = 0;
        atlas.AddFontDefault();
        atlas.Build();
        cells_ = GlyphCells();
    }

    font_ = atlas.Fonts[0];
    ascent_ = font_->Ascent;
    uv_scale_ = atlas.TexUvScale;
    // ImGui's build ends the list with a tab glyph of its own; it comes back
    // after the added glyphs whenever the lookup table is made.
    base_glyphs_ = font_->Glyphs.Size;
    if (base_glyphs_ > 0 && font_->Glyphs.back().Codepoint == '\t') --base_glyphs_;
    requests_.track(font_, base_glyphs_, 0);

    scale_ = scale;
    ++stats_.builds;
    stats_.build_milliseconds = milliseconds_since(start);
    count();
    KESTRUNE_LOG_DEBUG(log_target, "font atlas built: ", stats_.glyphs, " glyphs, ", stats_.width, "x", stats_.height,
                       " pixels, room for ", cells_.columns() * cells_.rows(), " more, ", stats_.build_milliseconds,
                       " ms");
}

bool WindowFonts::add_missing_glyphs(const ImFontAtlas& atlas, const TextureWriter& write,
                                     std::chrono::microseconds budget) {
    ++step_;
    record_uses();
    const auto missing = requests_.take_missing();
    if (!font_ || cells_.columns() == 0) return false;
    return add_glyphs(missing, atlas, write, budget);
}

void WindowFonts::record_uses() {
    const auto uses = requests_.take_uses();
    for (std::size_t i = 0; i < uses.size() && i < extras_.size(); ++i) {
        if (uses[i] != GlyphRequests::unused) extras_[i].used_at = step_;
        if (uses[i] == GlyphRequests::used_in_view) extras_[i].in_view_at = step_;
    }
}

bool WindowFonts::add_glyphs(const GlyphRequests::Missing& missing, const ImFontAtlas& atlas,
                             const TextureWriter& write, std::chrono::microseconds budget) {
    const auto start = steady::now();
    unused_.reset();
    out_of_view_.reset();
    bool changed = false, full = false, left = false;
    int tried = 0;
    for (const bool in_view : {true, false}) {
        for (const char32_t c : in_view ? missing.in_view : missing.elsewhere) {
            if (tried++ > 0 && steady::now() - start >= budget) {
                left = true;  // the rest waits for the next frame
                break;
            }
            const Outcome outcome = add(c, in_view, atlas, write);
            if (outcome == Outcome::refused) requests_.refuse(c);
            if (outcome == Outcome::no_room) {
                full = true;
                break;
            }
            changed = changed || outcome == Outcome::added;
        }
        if (full || left) break;
    }
    changed = changed || live_extras_ != static_cast<int>(extras_.size());
    if (changed) publish();
    if (full && !reported_full_)
        KESTRUNE_LOG_DEBUG(log_target, "font atlas full with ", live_extras_,
                           " added glyphs in use: more characters show as the replacement glyph");
    reported_full_ = full;
    return changed || left;
}

WindowFonts::Outcome WindowFonts::add(char32_t c, bool in_view, const ImFontAtlas& atlas, const TextureWriter& write) {
    if (c > max_extra_code_point) return Outcome::refused;
    if (live_extras_ >= max_extra_glyphs && !make_room(in_view)) return Outcome::no_room;
    auto drawn = draw(c);
    if (!drawn) return Outcome::refused;
    if (drawn->extra.cells > 0) {
        const auto first = take_cells(drawn->extra.cells, in_view);
        if (!first) return Outcome::no_room;
        place(*drawn, *first, atlas, write);
    }
    // Asked for by the last frame: as good as used by it.
    drawn->extra.used_at = step_;
    drawn->extra.in_view_at = in_view ? step_ : 0;
    extras_.push_back(std::move(drawn->extra));
    ++live_extras_;
    return Outcome::added;
}

// Drops the glyph that gives way first: one the last frame did not use, else,
// for text in view, one it used only out of view. False when none may go.
bool WindowFonts::make_room(bool in_view) {
    auto candidates = [&](auto key) {
        std::vector<std::size_t> list;
        for (std::size_t i = 0; i < extras_.size(); ++i)
            if (!extras_[i].dropped && key(extras_[i]) < step_) list.push_back(i);
        // Popped from the back: the longest unused there.
        std::sort(list.begin(), list.end(),
                  [&](std::size_t a, std::size_t b) { return key(extras_[a]) > key(extras_[b]); });
        return list;
    };
    if (!unused_) unused_ = candidates([](const Extra& e) { return e.used_at; });
    if (in_view && !out_of_view_) out_of_view_ = candidates([](const Extra& e) { return e.in_view_at; });
    for (auto* list : {&*unused_, in_view ? &*out_of_view_ : nullptr}) {
        while (list && !list->empty()) {
            Extra& e = extras_[list->back()];
            list->pop_back();
            if (e.dropped) continue;  // on both lists
            e.dropped = true;
            if (e.cells > 0) cells_.give_back(e.first_cell, e.cells);
            --live_extras_;
            return true;
        }
    }
    return false;
}

std::optional<int> WindowFonts::take_cells(int cells, bool in_view) {
    // A wide glyph may need several glyphs dropped before a run of free cells
    // opens in one row; it does not get more than a few.
    for (int dropped = 0;; ++dropped) {
        if (auto first = cells_.take(cells)) return first;
        if (dropped > cells + 8 || !make_room(in_view)) return std::nullopt;
    }
}

std::optional<WindowFonts::Drawn> WindowFonts::draw(char32_t c) {
    const auto face = fallback_->face_for(c);
    if (!face) return std::nullopt;
    const FontFile* file = source_for(*face);
    if (!file) return std::nullopt;
    const int cell_width = cells_.cell_width();
    auto bitmap = file->draw(c, pixel_height_, max_cells_per_glyph * cell_width - 1, cells_.cell_height() - 1);
    if (!bitmap) return std::nullopt;

    Drawn d{Extra{}, std::move(*bitmap)};
    const GlyphBitmap& b = d.bitmap;
    ImFontGlyph& g = d.extra.glyph;
    g.Codepoint = static_cast<unsigned int>(c);
    g.Visible = b.width > 0 && b.height > 0;
    g.Colored = false;
    // Placed as ImGui places glyphs of a merged font: from the pen on the
    // first font's rounded ascent.
    g.X0 = static_cast<float>(b.left);
    g.Y0 = static_cast<float>(b.top) + std::floor(ascent_ + 0.5f);
    g.X1 = g.X0 + static_cast<float>(b.width);
    g.Y1 = g.Y0 + static_cast<float>(b.height);
    // Drawn once, without the atlas's sideways oversampling: a whole-pixel
    // advance keeps a run of them on whole pixels, sharp.
    g.AdvanceX = std::round(b.advance);
    d.extra.cells = g.Visible ? (b.width + 1 + cell_width - 1) / cell_width : 0;
    d.extra.face = *face;
    return d;
}

const FontFile* WindowFonts::source_for(const FontFace& face) {
    const auto it = std::find_if(sources_.begin(), sources_.end(), [&](const Source& s) { return s.face == face; });
    if (it != sources_.end()) {
        std::rotate(sources_.begin(), it, it + 1);
        return &sources_.front().file;
    }
    auto file = FontFile::map(face);
    if (!file) return nullptr;
    if (sources_.size() >= max_sources) sources_.pop_back();
    sources_.insert(sources_.begin(), Source{face, std::move(*file)});
    return &sources_.front().file;
}

void WindowFonts::place(Drawn& d, int first_cell, const ImFontAtlas& atlas, const TextureWriter& write) {
    const GlyphBitmap& b = d.bitmap;
    const int width = d.extra.cells * cells_.cell_width(), height = cells_.cell_height();
    // The whole run of cells, so that nothing of an earlier glyph stays.
    pixels_.assign(std::size_t(width) * std::size_t(height), IM_COL32(255, 255, 255, 0));
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            pixels_[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                IM_COL32(255, 255, 255, b.coverage[std::size_t(y) * std::size_t(b.width) + std::size_t(x)]);
    const int x = area_x_ + cells_.x_of(first_cell), y = area_y_ + cells_.y_of(first_cell);
    write(atlas, TexturePatch{x, y, width, height, pixels_.data()});

    ImFontGlyph& g = d.extra.glyph;
    g.U0 = static_cast<float>(x) * uv_scale_.x;
    g.V0 = static_cast<float>(y) * uv_scale_.y;
    g.U1 = static_cast<float>(x + b.width) * uv_scale_.x;
    g.V1 = static_cast<float>(y + b.height) * uv_scale_.y;
    d.extra.first_cell = first_cell;
}

// The font's glyph list: its own glyphs, then the added ones.
void WindowFonts::publish() {
    std::erase_if(extras_, [](const Extra& e) { return e.dropped; });
    ImVector<ImFontGlyph>& glyphs = font_->Glyphs;
    glyphs.resize(base_glyphs_);
    glyphs.reserve(base_glyphs_ + static_cast<int>(extras_.size()) + 1);
    for (const Extra& e : extras_) glyphs.push_back(e.glyph);
    font_->BuildLookupTable();
    requests_.track(font_, base_glyphs_, static_cast<int>(extras_.size()));
    count();
}

void WindowFonts::count() {
    const ImFontAtlas& atlas = *font_->ContainerAtlas;
    stats_.glyphs = 0;
    for (const ImFont* font : atlas.Fonts) stats_.glyphs += font->Glyphs.Size;
    stats_.width = atlas.TexWidth;
    stats_.height = atlas.TexHeight;
    stats_.extra_glyphs = static_cast<int>(extras_.size());
    std::set<FontFace> faces;
    for (const Extra& e : extras_) faces.insert(e.face);
    stats_.extra_fonts = static_cast<int>(faces.size());
}

}  // namespace kestrune_gui
