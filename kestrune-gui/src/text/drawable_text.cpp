/*
 * Outside text passes through shown_text once, as it is stored.
 */
#include "text/drawable_text.hpp"

#include "text/shown_text.hpp"

namespace kestrune_gui {

DrawableText::DrawableText(std::string_view text) : text_(shown_text(text)) {}

}  // namespace kestrune_gui
