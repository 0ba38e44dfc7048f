/*
 * Fills an output line's stored and drawn forms.
 */
#include "messages/to_main.hpp"

#include <utility>

#include "text/shown_text.hpp"

namespace kestrune_gui::worker_thread {

// text is declared before drawn, so it is initialised when repair_for_drawing takes it.
ToMain::OutputLine::OutputLine(std::string line) : text(std::move(line)), drawn(repair_for_drawing(text)) {}

}  // namespace kestrune_gui::worker_thread
