# kestrune.exe's resources, compiled by the tool chain's windres: the
# application manifest and the version information, both with the project's
# version, and the icon. In a library of their own, so that no C++ flag
# reaches windres.
enable_language(RC)

# The icon, drawn in kestrune-icon.mvg, rendered by ImageMagick in every size
# Explorer, the taskbar and Alt+Tab ask for (256 is stored as PNG).
find_program(KESTRUNE_IMAGEMAGICK_CONVERT convert REQUIRED)
set(KESTRUNE_ICON_FILE ${CMAKE_CURRENT_BINARY_DIR}/generated/kestrune.ico)
add_custom_command(OUTPUT ${KESTRUNE_ICON_FILE}
  COMMAND ${KESTRUNE_IMAGEMAGICK_CONVERT} -background none mvg:${CMAKE_CURRENT_LIST_DIR}/kestrune-icon.mvg
          -depth 8 -define icon:auto-resize=256,64,48,32,24,16 ${KESTRUNE_ICON_FILE}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/kestrune-icon.mvg
  COMMENT "Rendering kestrune.ico")

set(_kestrune_version_parts "")
foreach(part MAJOR MINOR PATCH TWEAK)
  if("${PROJECT_VERSION_${part}}" STREQUAL "")
    list(APPEND _kestrune_version_parts 0)
  else()
    list(APPEND _kestrune_version_parts ${PROJECT_VERSION_${part}})
  endif()
endforeach()
list(JOIN _kestrune_version_parts "." KESTRUNE_VERSION_QUAD)
list(JOIN _kestrune_version_parts "," KESTRUNE_VERSION_COMMAS)

set(KESTRUNE_MANIFEST_FILE ${CMAKE_CURRENT_BINARY_DIR}/generated/kestrune.exe.manifest)
configure_file(${CMAKE_CURRENT_LIST_DIR}/kestrune.exe.manifest.in ${KESTRUNE_MANIFEST_FILE} @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/kestrune.rc.in ${CMAKE_CURRENT_BINARY_DIR}/generated/kestrune.rc @ONLY)
# windres reads the manifest and the icon itself: rebuild when they change.
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/generated/kestrune.rc PROPERTIES
  OBJECT_DEPENDS "${KESTRUNE_MANIFEST_FILE};${KESTRUNE_ICON_FILE}")

add_library(kestrune_resources OBJECT ${CMAKE_CURRENT_BINARY_DIR}/generated/kestrune.rc)
target_sources(kestrune PRIVATE $<TARGET_OBJECTS:kestrune_resources>)
