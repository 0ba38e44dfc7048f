#pragma once
#include <compare>
#include <filesystem>

namespace kestrune_gui {

// One face of an installed font file (a collection file holds several).
struct FontFace {
    std::filesystem::path file;
    int index = 0;
    auto operator<=>(const FontFace&) const = default;
};

}  // namespace kestrune_gui
