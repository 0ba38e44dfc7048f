/*
 * Joins the lines in two passes, the first measuring them so that the text is normally allocated
 * once.
 */
#include "main/window/copy_output.hpp"

#include "text/utf8.hpp"

namespace kestrune_gui {

std::string output_text(const std::deque<std::string>& lines) {
    std::string text;
    std::size_t size = 0;
    for (const auto& line : lines) size += line.size() + 1;
    text.reserve(size);
    for (const auto& line : lines) {
        // Compares addresses, not contents, so a later line equal to the first still gets its LF.
        if (&line != &lines.front()) text += '\n';
        for (const char c : line) {
            if (c == '\0')
                text += replacement_character;
            else
                text += c;
        }
    }
    return text;
}

}  // namespace kestrune_gui
