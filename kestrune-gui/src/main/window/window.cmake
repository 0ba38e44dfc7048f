# The window: its state changes and its ImGui drawing, and what the runner
# decides for it without GLFW (the frame pacing and rates, whether a picture
# is already on the screen, the first place in the work area), so that all
# of it is tested without a display.
add_library(kestrune_window STATIC
  ${CMAKE_CURRENT_LIST_DIR}/gui.cpp
  ${CMAKE_CURRENT_LIST_DIR}/draw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/button.cpp
  ${CMAKE_CURRENT_LIST_DIR}/focus_ring.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keyboard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run_marks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/edge_view_panel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/edge_view_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/copy_output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_pacer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_rate_policy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shown_picture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_placement.cpp
)
target_link_libraries(kestrune_window PUBLIC kestrune_core kestrune_fonts imgui PRIVATE kestrune_warnings)
