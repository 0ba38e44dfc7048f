# The notification area's icon: what it shows, derived from the window's
# state alone, and the per-platform icon itself, in a library of its own, so
# that tests drive it without a window. Linux: sd-bus, from libsystemd.
add_library(kestrune_tray STATIC
  ${CMAKE_CURRENT_LIST_DIR}/tray_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tray_notices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tray_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tray_pixels.cpp
)
target_link_libraries(kestrune_tray PUBLIC kestrune_window PRIVATE kestrune_warnings)
if(WIN32)
  target_sources(kestrune_tray PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tray_icon_windows.cpp)
  target_link_libraries(kestrune_tray PUBLIC shell32)
else()
  pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
  target_sources(kestrune_tray PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/tray_icon_linux.cpp
    ${CMAKE_CURRENT_LIST_DIR}/status_notifier_sdbus.cpp
  )
  target_link_libraries(kestrune_tray PUBLIC PkgConfig::SYSTEMD)
endif()

# Its three pictures, the program's icon recoloured: as drawn when connected,
# grey when stopped, a red tile while not connected or with a problem.
# Rendered by ImageMagick at each size the notification areas ask for, and
# compiled in as RGBA.
find_program(KESTRUNE_IMAGEMAGICK_CONVERT convert REQUIRED)
set(_tray_icon ${PROJECT_SOURCE_DIR}/kestrune-gui/src/resources/kestrune-icon.mvg)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_tray_icon})
file(READ ${_tray_icon} _tray_drawing)
set(_tray_out ${CMAKE_CURRENT_BINARY_DIR}/generated/tray)
set(_tray_recolour_connected "")
set(_tray_recolour_stopped "#1d4e89=#6b7178;#ffb400=#c4c8cc;#dce9f7=#eceff1")
set(_tray_recolour_trouble "#1d4e89=#b3261e")
set(_tray_inc "")
foreach(picture connected stopped trouble)
  set(_drawing "${_tray_drawing}")
  foreach(pair ${_tray_recolour_${picture}})
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 from)
    list(GET pair 1 to)
    string(REPLACE "'${from}'" "'${to}'" _drawing "${_drawing}")
  endforeach()
  file(CONFIGURE OUTPUT ${_tray_out}/tray-${picture}.mvg CONTENT "${_drawing}" @ONLY)
  foreach(size 16 24 32 48)
    set(_raw ${_tray_out}/tray_${picture}_${size}.rgba)
    set(_inc ${_tray_out}/tray_${picture}_${size}.inc)
    add_custom_command(OUTPUT ${_inc}
      COMMAND ${KESTRUNE_IMAGEMAGICK_CONVERT} -background none mvg:${_tray_out}/tray-${picture}.mvg
              -resize ${size}x${size} -depth 8 rgba:${_raw}
      COMMAND ${CMAKE_COMMAND} -DIN=${_raw} -DOUT=${_inc} -P ${CMAKE_CURRENT_LIST_DIR}/tray_pixels_embed.cmake
      DEPENDS ${_tray_out}/tray-${picture}.mvg ${CMAKE_CURRENT_LIST_DIR}/tray_pixels_embed.cmake
      COMMENT "Rendering the ${size} px ${picture} tray picture")
    list(APPEND _tray_inc ${_inc})
  endforeach()
endforeach()
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tray_pixels.cpp PROPERTIES OBJECT_DEPENDS "${_tray_inc}")
target_include_directories(kestrune_tray PRIVATE ${_tray_out})
# The generated lists only; OBJECT_DEPENDS alone does not make Ninja build them.
add_custom_target(kestrune_tray_pixels DEPENDS ${_tray_inc})
add_dependencies(kestrune_tray kestrune_tray_pixels)

