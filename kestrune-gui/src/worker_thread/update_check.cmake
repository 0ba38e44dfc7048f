# The update check: HTTPS client per platform and the version document reader.
target_sources(kestrune_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/update_check.cpp
)
