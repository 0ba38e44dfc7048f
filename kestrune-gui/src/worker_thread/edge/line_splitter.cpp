/*
 * Cuts a byte stream into lines wherever its chunks happen to break: the unfinished line waits in
 * partial_, and a CR seen last waits in pending_cr_ until the next byte decides about it. finish
 * must follow the last feed, or that remainder never comes out.
 */
#include "worker_thread/edge/line_splitter.hpp"

#include <algorithm>
#include <utility>

#include "text/utf8.hpp"

namespace kestrune_gui::worker_thread {

// With room for fewer than four bytes, an unfinished UTF-8 character could fill partial_,
// emit_piece would cut at 0 and append would never advance.
LineSplitter::LineSplitter(std::size_t max_line) : max_line_(std::max<std::size_t>(max_line, 4)) {}

void LineSplitter::feed(std::string_view bytes, std::vector<std::string>& lines) {
    while (!bytes.empty()) {
        const auto lf = bytes.find('\n');
        std::string_view segment = bytes.substr(0, lf);
        if (!segment.empty()) {
            // The CR held back was not part of a line end: "a\r" then "b\n" gives "a\rb", but
            // "a\r" then "\n" gives "a".
            if (std::exchange(pending_cr_, false)) append("\r", lines);
            if (segment.back() == '\r') {
                pending_cr_ = true;
                segment.remove_suffix(1);
            }
            append(segment, lines);
        }
        if (lf == std::string_view::npos) return;
        pending_cr_ = false;
        lines.push_back(std::move(partial_));
        partial_.clear();
        bytes.remove_prefix(lf + 1);
    }
}

void LineSplitter::finish(std::vector<std::string>& lines) {
    if (std::exchange(pending_cr_, false)) append("\r", lines);
    if (!partial_.empty()) lines.push_back(std::move(partial_));
    partial_.clear();
}

void LineSplitter::append(std::string_view bytes, std::vector<std::string>& lines) {
    while (!bytes.empty()) {
        // Cuts only when more bytes follow, so a line of exactly max_line_ bytes comes out whole.
        if (partial_.size() >= max_line_) emit_piece(lines);
        const std::size_t take = std::min(max_line_ - partial_.size(), bytes.size());
        partial_.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
    }
}

void LineSplitter::emit_piece(std::vector<std::string>& lines) {
    const std::size_t cut = utf8_whole_prefix(partial_);
    std::string rest = partial_.substr(cut);
    partial_.resize(cut);
    lines.push_back(std::move(partial_));
    partial_ = std::move(rest);
}

}  // namespace kestrune_gui::worker_thread
