#include "worker_thread/edge_view/management_reply_text.hpp"

#include "text/utf8.hpp"

namespace kestrune_gui::worker_thread {

DrawableText displayable(std::string_view text, std::size_t max_bytes) {
    auto cut = text.substr(0, max_bytes);
    // Not inside a sequence: a character the cut would split goes whole.
    if (text.size() > max_bytes) cut = cut.substr(0, utf8_whole_prefix(cut));
    return DrawableText(cut);
}

}  // namespace kestrune_gui::worker_thread
