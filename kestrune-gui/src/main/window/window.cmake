# Extra sources and settings of the window (state, drawing, fonts).
target_sources(kestrune_window PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/button.cpp
  ${CMAKE_CURRENT_LIST_DIR}/focus_ring.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keyboard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run_marks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/edge_view_panel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/edge_view_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/copy_output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../fonts/glyph_requests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../fonts/glyph_cells.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../fonts/font_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../fonts/system/mapped_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../fonts/window_fonts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../native/frame_pacer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../native/frame_rate_policy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../native/shown_picture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../native/window_placement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_text.cpp
)
# Installed fonts are found by what they can show: fontconfig on Linux, the
# system's Fonts folder on Windows.
if(WIN32)
  target_sources(kestrune_window PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/../fonts/system/font_fallback_windows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../fonts/system/mapped_file_windows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../fonts/system/load_fonts_windows.cpp
  )
else()
  target_sources(kestrune_window PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/../fonts/system/font_fallback_fontconfig.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../fonts/system/mapped_file_posix.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../fonts/system/load_fonts.cpp
  )
  target_link_libraries(kestrune_window PUBLIC PkgConfig::FONTCONFIG)
endif()
