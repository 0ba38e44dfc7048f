#pragma once

struct GLFWwindow;

namespace kestrune_gui {

// Fits a window made hidden at its start size into the work area of the
// monitor it opens on (see fit_to_work_area), then shows it.
void show_in_work_area(GLFWwindow* window);

}  // namespace kestrune_gui
