#pragma once
#include <optional>
#include <vector>

namespace kestrune_gui {

// A grid of equal cells, each free or holding (part of) one glyph; a wide
// glyph takes neighbouring cells of one row. Cells are numbered row by row.
class GlyphCells {
public:
    GlyphCells() = default;
    GlyphCells(int columns, int rows, int cell_width, int cell_height);

    // Takes `count` free neighbouring cells of one row and returns the first;
    // nullopt when no row has that many free in a run.
    std::optional<int> take(int count);
    void give_back(int first, int count);

    int columns() const { return columns_; }
    int rows() const { return rows_; }
    int cell_width() const { return cell_width_; }
    int cell_height() const { return cell_height_; }
    // The cell's top-left corner in pixels from the grid's.
    int x_of(int cell) const { return cell % columns_ * cell_width_; }
    int y_of(int cell) const { return cell / columns_ * cell_height_; }

private:
    int columns_ = 0, rows_ = 0, cell_width_ = 0, cell_height_ = 0;
    std::vector<bool> taken_;
    int next_ = 0;  // where the next search starts: the cells after the last taken
};

}  // namespace kestrune_gui
