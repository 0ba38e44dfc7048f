#include "main/window/copy_output.hpp"

#include "text/utf8.hpp"

namespace kestrune_gui {

namespace {

void append_line(std::string& text, std::string_view line) {
    for (const char c : line) {
        if (c == '\0')
            text += replacement_character;
        else
            text += c;
    }
}

}  // namespace

std::string output_text(std::string_view problem, const std::deque<std::string>& lines) {
    std::string text;
    std::size_t size = problem.size() + 1;
    for (const auto& line : lines) size += line.size() + 1;
    text.reserve(size);
    append_line(text, problem);
    bool first = problem.empty();
    for (const auto& line : lines) {
        if (!std::exchange(first, false)) text += '\n';
        append_line(text, line);
    }
    return text;
}

}  // namespace kestrune_gui
