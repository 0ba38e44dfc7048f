# The edge supervisor with its per-platform process layer.
target_sources(kestrune_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/supervisor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exit_wait.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output_pump.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_splitter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/utf8_repair.cpp
  ${CMAKE_CURRENT_LIST_DIR}/edge_viewer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/management_reply.cpp
  ${CMAKE_CURRENT_LIST_DIR}/edge_address.cpp
  ${CMAKE_CURRENT_LIST_DIR}/edge_failure_lines.cpp
  ${CMAKE_CURRENT_LIST_DIR}/problem_texts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/problem_watch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/launch_problem_${KESTRUNE_PLATFORM}.cpp
  ${CMAKE_CURRENT_LIST_DIR}/free_udp_port.cpp
  ${CMAKE_CURRENT_LIST_DIR}/edge_process_${KESTRUNE_PLATFORM}.cpp
  ${CMAKE_CURRENT_LIST_DIR}/windows_specifics/configure_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/windows_specifics/command_line.cpp
)
