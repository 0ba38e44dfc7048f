#pragma once
#include <optional>

namespace kestrune_gui {

// Panel sizes, in points.
inline constexpr float side_panel_default_width = 200.0f;
inline constexpr float side_panel_min_width = 96.0f;
inline constexpr float bottom_panel_min_height = 20.0f;

// What the drawing keeps from one frame to the next.
struct PanelMemory {
    // The side panel's width in points, as the user has dragged it.
    float side_width = side_panel_default_width;
    // While the side panel's edge is dragged: the pointer's distance from the
    // edge when it grabbed it, in pixels.
    std::optional<float> edge_grab;
};

}  // namespace kestrune_gui
