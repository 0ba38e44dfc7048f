/*
 * Returns an empty function, which must be tested before it is called.
 */
#include "build_config/frame_tally.hpp"

namespace kestrune_gui {

FrameTally main_window_frame_tally() { return {}; }

}  // namespace kestrune_gui
