/*
 * Returns the fixed main_window_rates and reads nothing from the environment.
 */
#include "build_config/frame_rates.hpp"

namespace kestrune_gui {

FrameRates main_window_frame_rates() { return main_window_rates; }

}  // namespace kestrune_gui
