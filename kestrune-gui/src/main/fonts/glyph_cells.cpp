/*
 * Hands out runs of neighbouring cells from a grid whose flags in taken_ are the only record of
 * use. Run lengths are not kept, so the caller must give back the same first cell and count that
 * it took.
 */
#include "main/fonts/glyph_cells.hpp"

namespace kestrune_gui {

GlyphCells::GlyphCells(int columns, int rows, int cell_width, int cell_height)
    : columns_(columns),
      rows_(rows),
      cell_width_(cell_width),
      cell_height_(cell_height),
      taken_(std::size_t(columns) * std::size_t(rows), false) {}

std::optional<int> GlyphCells::take(int count) {
    const int cells = static_cast<int>(taken_.size());
    if (count <= 0 || count > columns_ || cells == 0) return std::nullopt;
    // Next fit: one pass over the grid from where the last search ended.
    for (int scanned = 0, first = next_; scanned < cells;) {
        if (first % columns_ + count > columns_) {  // the run would leave the row
            const int skip = columns_ - first % columns_;
            scanned += skip;
            first = (first + skip) % cells;
            continue;
        }
        int run = 0;
        while (run < count && !taken_[std::size_t(first + run)]) ++run;
        if (run == count) {
            for (int i = 0; i < count; ++i) taken_[std::size_t(first + i)] = true;
            next_ = (first + count) % cells;
            return first;
        }
        // The cell at first + run is taken, so no run can start at or before it: with count 3,
        // cells 4 and 5 free and 6 taken, the search goes on at 7.
        scanned += run + 1;
        first = (first + run + 1) % cells;
    }
    return std::nullopt;
}

void GlyphCells::give_back(int first, int count) {
    for (int i = 0; i < count; ++i) taken_[std::size_t(first + i)] = false;
}

}  // namespace kestrune_gui
