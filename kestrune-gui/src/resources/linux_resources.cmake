# The program's icon on Linux, drawn in kestrune-icon.mvg as the Windows icon
# is: its pixels built into the window (the window manager's _NET_WM_ICON),
# and the hicolor theme's PNGs for the menu entry (the Linux package installs
# build/<preset>/kestrune-gui/icons/hicolor).
include(${PROJECT_SOURCE_DIR}/cmake/KestruneIcons.cmake)

set(KESTRUNE_ICON_MVG ${CMAKE_CURRENT_LIST_DIR}/kestrune-icon.mvg)
set(_kestrune_window_icon_cpp ${CMAKE_CURRENT_BINARY_DIR}/generated/window_icon_pixels.cpp)
kestrune_render_window_icon(MVG ${KESTRUNE_ICON_MVG} OUTPUT ${_kestrune_window_icon_cpp} SIZES 16 32 48 64 128)
target_sources(kestrune_native PRIVATE ${_kestrune_window_icon_cpp})

set(KESTRUNE_HICOLOR_DIR ${CMAKE_CURRENT_BINARY_DIR}/icons/hicolor)
kestrune_render_icon_pngs(_kestrune_hicolor_pngs MVG ${KESTRUNE_ICON_MVG} NAME kestrune DIR ${KESTRUNE_HICOLOR_DIR}
  SIZES 16 22 24 32 48 64 128 256)
add_custom_target(kestrune_hicolor_icons ALL DEPENDS ${_kestrune_hicolor_pngs})
