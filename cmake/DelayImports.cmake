# Delay-loaded imports for the Windows programs (cmake/mingw-w64.cmake).
# Windows' loader resolves a program's imports before main, searching the
# program's own folder first for every DLL that is not a Known DLL. A
# program linked through kestrune_delay_load_imports() imports those DLLs
# through delay-import libraries instead: each is loaded by name at its first
# call, after start-up has restricted the DLL search to System32. The
# libraries are made by scripts/make-delay-import-lib.sh into a folder
# searched before the tool chain's, under the import libraries' own names.

# The DLLs the programs link that are not Known DLLs.
set(KESTRUNE_DELAY_LOADED_DLLS OPENGL32.dll WINHTTP.dll bcrypt.dll mswsock.dll)
set(KESTRUNE_DELAY_IMPORT_DIR ${CMAKE_BINARY_DIR}/delay-imports)

set(KESTRUNE_DELAY_IMPORT_LIBS "")
foreach(dll ${KESTRUNE_DELAY_LOADED_DLLS})
  string(TOLOWER "${dll}" _lower)
  string(REGEX REPLACE "\\.dll$" "" _name "${_lower}")
  set(_lib ${KESTRUNE_DELAY_IMPORT_DIR}/lib${_name}.a)
  add_custom_command(OUTPUT ${_lib}
    COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/make-delay-import-lib.sh ${CMAKE_C_COMPILER} ${dll} ${_lib}
    DEPENDS ${PROJECT_SOURCE_DIR}/scripts/make-delay-import-lib.sh
    COMMENT "Delay-import library for ${dll}")
  list(APPEND KESTRUNE_DELAY_IMPORT_LIBS ${_lib})
endforeach()
add_custom_target(kestrune_delay_imports DEPENDS ${KESTRUNE_DELAY_IMPORT_LIBS})

function(kestrune_delay_load_imports target)
  add_dependencies(${target} kestrune_delay_imports)
  target_link_directories(${target} BEFORE PRIVATE ${KESTRUNE_DELAY_IMPORT_DIR})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${KESTRUNE_DELAY_IMPORT_LIBS})
endfunction()
