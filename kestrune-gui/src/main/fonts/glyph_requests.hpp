#pragma once
#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <vector>

struct ImFont;

namespace kestrune_gui {

// What one frame's text asks of the font atlas. The drawing notes each text
// it writes; between frames the atlas takes from here the characters the
// frame showed and the font lacked, and which of its added glyphs were shown.
class GlyphRequests {
public:
    // Notes every character of the UTF-8 `text` that `font` has no glyph for
    // and every added glyph it uses, and whether the text is in view (inside
    // the current window's clip rectangle): what is in view comes first.
    void note(std::string_view text, const ImFont& font);

    struct Missing {
        std::vector<char32_t> in_view, elsewhere;
    };
    // How an added glyph was used since the last take.
    enum Use : unsigned char { unused = 0, used = 1, used_in_view = 2 };

    // Whether the text since the last take needed characters the font lacks.
    bool pending() const { return !missing_.empty(); }
    // Those characters, in the order the text has them. Clears them.
    Missing take_missing();
    // Per added glyph (in the order given to track), how it was used since
    // the last take. Clears the marks.
    std::vector<Use> take_uses();

    // The glyphs the atlas added sit at [first, first + count) in the font's
    // glyph list (until the next call); their marks start cleared.
    void track(const ImFont* font, int first, int count);
    // Never to be asked for again: no installed font gives it a glyph the
    // atlas can hold.
    void refuse(char32_t c);
    bool refused(char32_t c) const { return c < refused_.size() && refused_[c]; }

    // At most this many characters are asked for at once; more text shows
    // the replacement glyph until room is made.
    static constexpr std::size_t max_missing = 8192;

private:
    void ask(char32_t c, bool in_view);

    Missing waiting_;
    std::unordered_map<char32_t, bool> missing_;  // whether in view
    const ImFont* font_ = nullptr;
    int first_ = 0;
    std::vector<Use> uses_;
    std::vector<bool> refused_;  // by code point, grown as needed
};

}  // namespace kestrune_gui
