# The native runner: the GLFW window with its OpenGL frames, its key presses
# and first placement, the controls others use on it and the status icon's
# link to it, the close signals and the end of the desktop session. The
# program and the window benchmarks link it.
add_library(kestrune_native STATIC
  ${CMAKE_CURRENT_LIST_DIR}/runner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/key_listener.cpp
  ${CMAKE_CURRENT_LIST_DIR}/first_placement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_controls_glfw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tray_link.cpp
)
target_link_libraries(kestrune_native PUBLIC kestrune_window kestrune_tray imgui_glfw_gl3 PRIVATE kestrune_warnings)
if(WIN32)
  target_sources(kestrune_native PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/close_signals_windows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/session_end_windows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_identity_windows.cpp
  )
else()
  find_package(X11 REQUIRED)
  target_sources(kestrune_native PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/close_signals_posix.cpp
    ${CMAKE_CURRENT_LIST_DIR}/session_end_x11.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_identity_x11.cpp
  )
  target_link_libraries(kestrune_native PUBLIC X11::X11)
  include(${PROJECT_SOURCE_DIR}/kestrune-gui/src/resources/linux_resources.cmake)
endif()
