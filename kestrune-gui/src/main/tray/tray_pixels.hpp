#pragma once
#include <cstdint>
#include <span>

#include "main/tray/tray_view.hpp"

namespace kestrune_gui {

// One size of a tray picture: straight RGBA, 8 bits each, rows top down.
struct TrayPixels {
    int size;
    std::span<const std::uint8_t> rgba;
};

// Every size the build rendered of the picture (16, 24, 32 and 48 px), smallest first.
std::span<const TrayPixels> tray_pixels(TrayPicture picture);

}  // namespace kestrune_gui
