#include "worker_thread/edge_view/management_reply_text.hpp"

#include "worker_thread/shown_text.hpp"

namespace kestrune_gui::worker_thread {

std::string displayable(std::string_view text, std::size_t max_bytes) {
    std::string out(text.substr(0, max_bytes));
    // Not inside a sequence: drop continuation bytes and their lead at the cut.
    if (text.size() > max_bytes) {
        std::size_t keep = out.size();
        std::size_t back = 0;
        while (keep > 0 && back < 4 && (static_cast<unsigned char>(out[keep - 1]) & 0xC0) == 0x80) --keep, ++back;
        if (keep > 0 && static_cast<unsigned char>(out[keep - 1]) >= 0xC0) {
            const auto lead = static_cast<unsigned char>(out[keep - 1]);
            const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            if (back + 1 < length) out.resize(keep - 1);
        }
    }
    return shown_text(out);
}

}  // namespace kestrune_gui::worker_thread
