#include "text/shown_text.hpp"

#include "text/utf8.hpp"

namespace kestrune_gui {

namespace {

bool is_c0_or_delete(unsigned char c) { return c < 0x20 || c == 0x7f; }
// U+0080-U+009F are C2 80 to C2 9F.
bool is_c1_at(std::string_view text, std::size_t i) {
    return static_cast<unsigned char>(text[i]) == 0xC2 && i + 1 < text.size() &&
           static_cast<unsigned char>(text[i + 1]) >= 0x80 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

bool has_control(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (is_c0_or_delete(static_cast<unsigned char>(text[i])) || is_c1_at(text, i)) return true;
    return false;
}

}  // namespace

std::string shown_text(std::string_view text) {
    std::string repaired(text);
    repair_utf8(repaired);
    if (!has_control(repaired)) return repaired;
    std::string shown;
    shown.reserve(repaired.size() + 8);
    for (std::size_t i = 0; i < repaired.size(); ++i) {
        if (is_c0_or_delete(static_cast<unsigned char>(repaired[i]))) {
            shown += replacement_character;
        } else if (is_c1_at(repaired, i)) {
            shown += replacement_character;
            ++i;
        } else {
            shown += repaired[i];
        }
    }
    return shown;
}

bool shown_as_is(std::string_view text) { return !has_control(text) && is_valid_utf8(text); }

}  // namespace kestrune_gui
