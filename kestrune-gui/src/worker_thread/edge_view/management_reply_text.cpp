#include "worker_thread/edge_view/management_reply_text.hpp"

#include "text/shown_text.hpp"
#include "text/utf8.hpp"

namespace kestrune_gui::worker_thread {

std::string displayable(std::string_view text, std::size_t max_bytes) {
    std::string out(text.substr(0, max_bytes));
    // Not inside a sequence: a character the cut would split goes whole.
    if (text.size() > max_bytes) out.resize(utf8_whole_prefix(out));
    return shown_text(out);
}

}  // namespace kestrune_gui::worker_thread
