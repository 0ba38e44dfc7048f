#include "main/window/window_placement.hpp"

#include <algorithm>

namespace kestrune_gui {

namespace {

// The start of a span of `outer` in [area_start, area_start + area_size),
// moved from `start` as little as it must; the area's start when it is too small.
int keep_inside(int start, int outer, int area_start, int area_size) {
    return std::max(area_start, std::min(start, area_start + area_size - outer));
}

}  // namespace

ScreenRect fit_to_work_area(ScreenRect placed, FrameExtents frame, ScreenRect work_area) {
    const int width = std::max(1, std::min(placed.width, work_area.width - frame.left - frame.right));
    const int height = std::max(1, std::min(placed.height, work_area.height - frame.top - frame.bottom));
    const int left = keep_inside(placed.x - frame.left, width + frame.left + frame.right, work_area.x, work_area.width);
    const int top = keep_inside(placed.y - frame.top, height + frame.top + frame.bottom, work_area.y, work_area.height);
    return ScreenRect{left + frame.left, top + frame.top, width, height};
}

}  // namespace kestrune_gui
