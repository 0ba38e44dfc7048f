#pragma once
#include <span>

namespace kestrune_gui {

// One size of the program's icon: size x size pixels, 8-bit RGBA, rows from
// the top.
struct WindowIconImage {
    int size;
    const unsigned char* rgba;
};

// The icon in every size the build rendered, smallest first.
std::span<const WindowIconImage> window_icon_images();

}  // namespace kestrune_gui
