# The edge supervisor with its per-platform process layer, and what tells why
# the edge's VPN does not work.
target_sources(kestrune_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/supervisor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/supervisor_end.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exit_wait.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output_pump.cpp
  ${CMAKE_CURRENT_LIST_DIR}/management_port_retry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_splitter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/edge_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/free_udp_port.cpp
  ${CMAKE_CURRENT_LIST_DIR}/problems/edge_failure_lines.cpp
  ${CMAKE_CURRENT_LIST_DIR}/problems/problem_texts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/problems/problem_watch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../windows_specifics/configure_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../windows_specifics/command_line.cpp
)
if(WIN32)
  target_sources(kestrune_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/process/edge_process_windows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/process/edge_goodbye_windows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/problems/launch_problem_windows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/problems/program_place_windows.cpp)
else()
  target_sources(kestrune_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/process/edge_process_linux.cpp
    ${CMAKE_CURRENT_LIST_DIR}/process/edge_goodbye_linux.cpp
    ${CMAKE_CURRENT_LIST_DIR}/problems/launch_problem_linux.cpp
    ${CMAKE_CURRENT_LIST_DIR}/problems/program_file_linux.cpp)
endif()
