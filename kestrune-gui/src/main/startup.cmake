# Start-up: the process's set-up, the logger, the worker and the window in
# their order, and a second start's report or the running Kestrune brought
# forward. Built once; each program links it with a build-settings library:
# the real one for `kestrune`, one read from the environment for test
# programs.
add_library(kestrune_startup OBJECT ${CMAKE_CURRENT_LIST_DIR}/startup.cpp)
target_link_libraries(kestrune_startup PUBLIC kestrune_native PRIVATE kestrune_warnings)
if(WIN32)
  target_sources(kestrune_startup PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/process_windows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/startup_report_windows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/working_directory_windows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dll_search_windows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/folder_safety_windows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/running_instance_windows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/report_window_windows.cpp
  )
else()
  target_sources(kestrune_startup PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/process_posix.cpp
    ${CMAKE_CURRENT_LIST_DIR}/startup_report_posix.cpp
    ${CMAKE_CURRENT_LIST_DIR}/working_directory_posix.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dll_search_posix.cpp
    ${CMAKE_CURRENT_LIST_DIR}/folder_safety_posix.cpp
    ${CMAKE_CURRENT_LIST_DIR}/running_instance_x11.cpp
    ${CMAKE_CURRENT_LIST_DIR}/report_window_x11.cpp
  )
endif()

# The program: the entry point, start-up and a build-settings library.
function(kestrune_add_program name settings_target)
  add_executable(${name} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../main.cpp)
  target_link_libraries(${name} PRIVATE kestrune_startup ${settings_target} kestrune_warnings)
  if(WIN32)
    target_link_options(${name} PRIVATE -mwindows)
    kestrune_delay_load_imports(${name})
  endif()
endfunction()
