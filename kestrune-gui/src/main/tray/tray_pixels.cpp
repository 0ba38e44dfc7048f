/*
 * Holds the tray pictures as byte arrays compiled into the program and hands out, per picture, a
 * table of its four sizes. The returned spans point to static data, so they stay valid for the
 * whole run and callers need not copy them.
 */
#include "main/tray/tray_pixels.hpp"

#include <array>

namespace kestrune_gui {

namespace {

// Rendered by the build from the program's icon (see tray.cmake).

constexpr std::uint8_t stopped_16[] = {
#include "tray_stopped_16.inc"
};
constexpr std::uint8_t stopped_24[] = {
#include "tray_stopped_24.inc"
};
constexpr std::uint8_t stopped_32[] = {
#include "tray_stopped_32.inc"
};
constexpr std::uint8_t stopped_48[] = {
#include "tray_stopped_48.inc"
};
constexpr std::uint8_t connected_16[] = {
#include "tray_connected_16.inc"
};
constexpr std::uint8_t connected_24[] = {
#include "tray_connected_24.inc"
};
constexpr std::uint8_t connected_32[] = {
#include "tray_connected_32.inc"
};
constexpr std::uint8_t connected_48[] = {
#include "tray_connected_48.inc"
};
constexpr std::uint8_t trouble_16[] = {
#include "tray_trouble_16.inc"
};
constexpr std::uint8_t trouble_24[] = {
#include "tray_trouble_24.inc"
};
constexpr std::uint8_t trouble_32[] = {
#include "tray_trouble_32.inc"
};
constexpr std::uint8_t trouble_48[] = {
#include "tray_trouble_48.inc"
};

// Keep the sizes ascending, since the icon code takes the first that is large enough. Each number
// must match its array: 16 goes with 16 * 16 * 4 = 1024 bytes.
constexpr std::array<TrayPixels, 4> stopped{{{16, stopped_16}, {24, stopped_24}, {32, stopped_32}, {48, stopped_48}}};
constexpr std::array<TrayPixels, 4> connected{
    {{16, connected_16}, {24, connected_24}, {32, connected_32}, {48, connected_48}}};
constexpr std::array<TrayPixels, 4> trouble{{{16, trouble_16}, {24, trouble_24}, {32, trouble_32}, {48, trouble_48}}};

}  // namespace

std::span<const TrayPixels> tray_pixels(TrayPicture picture) {
    switch (picture) {
        case TrayPicture::Stopped: return stopped;
        case TrayPicture::Connected: return connected;
        case TrayPicture::Trouble: return trouble;
    }
    // Reached only by a value outside the enum; without a default case, compilers can warn about
    // an unhandled picture.
    return stopped;
}

}  // namespace kestrune_gui
