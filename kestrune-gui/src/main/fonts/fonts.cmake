# The window's fonts: the font atlas and the glyphs added to it between
# frames. Installed fonts are found by what they can show: fontconfig on
# Linux, the system's Fonts folder on Windows.
add_library(kestrune_fonts STATIC
  ${CMAKE_CURRENT_LIST_DIR}/glyph_requests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glyph_cells.cpp
  ${CMAKE_CURRENT_LIST_DIR}/font_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_fonts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system/mapped_file.cpp
)
target_link_libraries(kestrune_fonts PUBLIC kestrune_core imgui PRIVATE kestrune_warnings)
if(WIN32)
  target_sources(kestrune_fonts PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/system/font_fallback_windows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/system/mapped_file_windows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/system/load_fonts_windows.cpp
  )
else()
  target_sources(kestrune_fonts PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/system/font_fallback_fontconfig.cpp
    ${CMAKE_CURRENT_LIST_DIR}/system/mapped_file_posix.cpp
    ${CMAKE_CURRENT_LIST_DIR}/system/load_fonts_fontconfig.cpp
  )
  target_link_libraries(kestrune_fonts PUBLIC PkgConfig::FONTCONFIG)
endif()
