# Build settings: where the edge connects and where the update check asks.
set(KESTRUNE_SUPERNODE "supernode.kestrune.net:10090" CACHE STRING "n2n supernode, host:port")
set(KESTRUNE_CHANNEL "harborguild" CACHE STRING "n2n community name")
set(KESTRUNE_UPDATE_URL "https://update.kestrune.net/version.json" CACHE STRING "URL of the version document")

# The community key has no default: it comes with the build, from -DKESTRUNE_KEY=
# or from the environment at configure time. It is never printed.
if(NOT DEFINED KESTRUNE_KEY OR KESTRUNE_KEY STREQUAL "")
  if(DEFINED ENV{KESTRUNE_KEY} AND NOT "$ENV{KESTRUNE_KEY}" STREQUAL "")
    set(KESTRUNE_KEY "$ENV{KESTRUNE_KEY}" CACHE INTERNAL "n2n community key")
  else()
    message(FATAL_ERROR
      "No community key: configure with -DKESTRUNE_KEY=<key> or set the environment variable KESTRUNE_KEY.")
  endif()
endif()
