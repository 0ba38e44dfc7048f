# The update check: the version document reader, and an HTTPS client per
# platform (Beast over OpenSSL on Linux, WinHTTP on Windows).
target_sources(kestrune_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/update_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/https_url.cpp
  ${CMAKE_CURRENT_LIST_DIR}/version_document.cpp
  ${CMAKE_CURRENT_LIST_DIR}/detached_call.cpp
)
if(WIN32)
  target_sources(kestrune_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/https_get_winhttp.cpp)
  target_link_libraries(kestrune_core PRIVATE winhttp)
else()
  target_sources(kestrune_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/https_get_beast.cpp)
  target_link_libraries(kestrune_core PRIVATE OpenSSL::SSL OpenSSL::Crypto)
endif()
