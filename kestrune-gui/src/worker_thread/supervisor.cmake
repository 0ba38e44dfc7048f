# The edge process supervisor and its per-platform process layer.
target_sources(kestrune_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/supervisor.cpp
)
