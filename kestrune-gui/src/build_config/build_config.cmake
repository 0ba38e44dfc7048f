# The build settings as C++ string literals, and the main window's frame
# rates and frame tally, in a library of their own that each program links:
# a test program links one that reads them from its environment instead.
foreach(setting SUPERNODE CHANNEL KEY UPDATE_URL)
  string(REPLACE "\\" "\\\\" _escaped "${KESTRUNE_${setting}}")
  string(REPLACE "\"" "\\\"" KESTRUNE_${setting}_ESCAPED "${_escaped}")
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_config.cpp.in ${CMAKE_CURRENT_BINARY_DIR}/generated/build_config.cpp
  @ONLY)
add_library(kestrune_build_config OBJECT ${CMAKE_CURRENT_BINARY_DIR}/generated/build_config.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_rates.cpp ${CMAKE_CURRENT_LIST_DIR}/frame_tally.cpp)
target_include_directories(kestrune_build_config PUBLIC ${PROJECT_SOURCE_DIR}/kestrune-gui/src)
target_link_libraries(kestrune_build_config PUBLIC kestrune_version)
