# The view of the running edge: its management port asked, its replies read,
# its own address taken from its output.
target_sources(kestrune_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/edge_viewer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/management_reply.cpp
  ${CMAKE_CURRENT_LIST_DIR}/edge_address.cpp
)
