#pragma once
#include <set>
#include <string_view>

struct ImFont;

namespace kestrune_gui {

// Characters that the shown text needs and the font atlas lacks. The drawing
// notes them as it writes text; the runner adds fonts that have them between
// frames, so that the atlas holds only what is shown.
class GlyphRequests {
public:
    // Notes every character of the UTF-8 `text` that `font` has no glyph for.
    void note(std::string_view text, const ImFont& font);

    // Whether characters were noted that were not asked for before.
    bool pending() const { return pending_; }
    // Every character asked for so far. Clears pending.
    const std::set<char32_t>& take();

private:
    std::set<char32_t> wanted_;
    bool pending_ = false;
};

}  // namespace kestrune_gui
