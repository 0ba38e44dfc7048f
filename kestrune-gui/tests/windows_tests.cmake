# Tests of the Windows platform code, built by the MinGW cross build and run under Wine.
if(WIN32)
  # Core test sources that use POSIX descriptors, setenv or /dev paths; the
  # Windows side of what they cover is tested by the windows_* files below.
  set(_kestrune_posix_only_core_tests
    unit/log_line_test.cpp
    unit/colour_mode_test.cpp
    unit/unique_handle_test.cpp
    worker/command_loop_test.cpp
    fixtures/log_capture.cpp
  )
  get_target_property(_kestrune_core_test_sources kestrune_core_tests SOURCES)
  list(REMOVE_ITEM _kestrune_core_test_sources ${_kestrune_posix_only_core_tests})
  set_property(TARGET kestrune_core_tests PROPERTY SOURCES ${_kestrune_core_test_sources})
  # The console stream on files, pipes and missing handles; the log file; the
  # system's error texts.
  target_sources(kestrune_core_tests PRIVATE
    windows/windows_console_stream_test.cpp
    windows/windows_log_file_test.cpp
    windows/windows_text_test.cpp
  )

  # A real console, the fonts and the end of the process. Wine runs them on its
  # session's Xvfb (scripts/wine-run.sh); tests that put windows on it take
  # turns, so that no window covers another's.
  find_file(KESTRUNE_TEST_TEXT_FONT DejaVuSans.ttf PATHS /usr/share/fonts/truetype/dejavu
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  find_file(KESTRUNE_TEST_EMOJI_FONT Symbola_hint.ttf Symbola.ttf PATHS /usr/share/fonts/truetype/ancient-scripts
            /usr/share/fonts/truetype/symbola NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  add_executable(kestrune_windows_tests
    windows/windows_console_test.cpp
    windows/windows_fonts_test.cpp
    windows/windows_process_test.cpp
    windows/windows_tray_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/../src/main/process_windows.cpp
  )
  target_include_directories(kestrune_windows_tests PRIVATE ../src)
  target_link_libraries(kestrune_windows_tests PRIVATE kestrune_window kestrune_tray GTest::gtest_main kestrune_warnings)
  target_compile_definitions(kestrune_windows_tests PRIVATE
    KESTRUNE_TEST_TEXT_FONT="${KESTRUNE_TEST_TEXT_FONT}"
    KESTRUNE_TEST_EMOJI_FONT="${KESTRUNE_TEST_EMOJI_FONT}")
  # DISCOVERY_TIMEOUT before PROPERTIES: any keyword ends the list of properties.
  gtest_discover_tests(kestrune_windows_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS windows TIMEOUT 120
    ENVIRONMENT KESTRUNE_TEST_NO_SKIP=1 RESOURCE_LOCK wine_display)

  # The package step's check of kestrune.exe's manifest, icon, version
  # information and imports, on the program and on test programs with one
  # fault each.
  add_test(NAME WindowsResources.CheckPassesTheProgramAndRefusesEachFault
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/exe_resources_test.sh
            ${PROJECT_SOURCE_DIR}/scripts/check-exe-resources.sh $<TARGET_FILE:kestrune> ${PROJECT_VERSION}
            ${PROJECT_SOURCE_DIR}/kestrune-gui/src/resources/kestrune.rc.in
            ${PROJECT_SOURCE_DIR}/kestrune-gui/src/resources/kestrune.exe.manifest.in
            ${KESTRUNE_ICON_FILE} ${CMAKE_RC_COMPILER} ${CMAKE_C_COMPILER} ${KESTRUNE_DELAY_IMPORT_DIR})
  set_tests_properties(WindowsResources.CheckPassesTheProgramAndRefusesEachFault PROPERTIES LABELS windows
    TIMEOUT 600)

  # The package's licence notices: complete for what kestrune.exe links, and
  # refused when a text is missing or a library is not covered.
  add_test(NAME WindowsPackage.NoticesCoverEverythingLinkedAndRefuseEachFault
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/third_party_notices_test.sh
            ${PROJECT_SOURCE_DIR}/scripts/third-party-notices.sh
            ${PROJECT_SOURCE_DIR}/packaging/third-party-notices.list $<TARGET_FILE_DIR:kestrune>/kestrune.map)
  set_tests_properties(WindowsPackage.NoticesCoverEverythingLinkedAndRefuseEachFault PROPERTIES
    LABELS "windows;package" TIMEOUT 120)

  # The package step refuses a given n2n source archive that is not there;
  # without the default one it packs the zip without edge.exe and says so.
  add_test(NAME WindowsPackage.GivenArchiveThatDoesNotExistIsRefused
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/package_archive_test.sh ${PROJECT_SOURCE_DIR}
            ${CMAKE_BINARY_DIR})
  set_tests_properties(WindowsPackage.GivenArchiveThatDoesNotExistIsRefused PROPERTIES
    LABELS "windows;package" TIMEOUT 300)

  # Ends a program as Windows does at log-off or with TerminateProcess, from
  # inside the Wine session, and says how long it took.
  add_executable(kestrune_wine_session_control fixtures/wine/wine_session_control.cpp)
  target_link_options(kestrune_wine_session_control PRIVATE -municode)
  target_link_libraries(kestrune_wine_session_control PRIVATE kestrune_warnings)

  # Reads another program's message box back and closes it, from inside the Wine session.
  add_executable(kestrune_wine_message_box fixtures/wine/wine_message_box.cpp)
  target_link_options(kestrune_wine_message_box PRIVATE -municode)
  target_link_libraries(kestrune_wine_message_box PRIVATE kestrune_warnings)

  # Reads a shortcut back through the shell, from inside the Wine session.
  add_executable(kestrune_wine_shortcut fixtures/wine/wine_shortcut.cpp)
  target_link_options(kestrune_wine_shortcut PRIVATE -municode)
  target_link_libraries(kestrune_wine_shortcut PRIVATE ole32 uuid kestrune_warnings)

  # A DLL that leaves a mark when it is loaded, and a program that loads a
  # DLL by its bare name: the DLL search test plants the one and checks with
  # the other that a plant can be loaded.
  add_library(kestrune_wine_planted_dll SHARED fixtures/wine/wine_planted_dll.c)
  set_target_properties(kestrune_wine_planted_dll PROPERTIES PREFIX "" OUTPUT_NAME planted)
  target_link_options(kestrune_wine_planted_dll PRIVATE -static-libgcc)
  target_link_libraries(kestrune_wine_planted_dll PRIVATE kestrune_warnings)
  add_executable(kestrune_wine_load_by_name fixtures/wine/wine_load_by_name.c)
  target_link_options(kestrune_wine_load_by_name PRIVATE -municode)
  target_link_libraries(kestrune_wine_load_by_name PRIVATE kestrune_warnings)

  # The real program in a real window on the Wine session's Xvfb, driven from
  # the host through Xlib (a host program, built with the host's compiler).
  find_program(KESTRUNE_HOST_CXX NAMES g++ c++ NO_CMAKE_FIND_ROOT_PATH)
  if(KESTRUNE_HOST_CXX AND EXISTS /usr/include/X11/Xlib.h AND KESTRUNE_WINE_RUN)
    set(_kestrune_x11_helper ${CMAKE_CURRENT_BINARY_DIR}/wine_x11_window)
    add_custom_command(OUTPUT ${_kestrune_x11_helper}
      COMMAND ${KESTRUNE_HOST_CXX} -std=c++20 -O1 -Wall -Wextra -Wpedantic
              -o ${_kestrune_x11_helper} ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/wine/wine_x11_window.cpp -lX11
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/wine/wine_x11_window.cpp
      COMMENT "Building the host's X11 helper of the Wine smoke test")
    add_custom_target(kestrune_wine_x11_window ALL DEPENDS ${_kestrune_x11_helper})
    # With the stand-in edge, also: Start runs it; closing the window, the end of
    # the session and killing Kestrune end it.
    set(_kestrune_smoke_edge "")
    if(TARGET kestrune_fake_edge)
      set(_kestrune_smoke_edge $<TARGET_FILE:kestrune_fake_edge> $<TARGET_FILE:kestrune_wine_session_control>)
    endif()
    add_test(NAME WindowsSmoke.RealWindowUnderWine
      COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine_smoke_test.sh
              ${KESTRUNE_WINE_RUN} ${KESTRUNE_WINE_PREFIX} $<TARGET_FILE:kestrune> ${_kestrune_x11_helper}
              ${CMAKE_BINARY_DIR}/test-artifacts ${_kestrune_smoke_edge})
    set_tests_properties(WindowsSmoke.RealWindowUnderWine PROPERTIES LABELS "windows;app" TIMEOUT 600
      RESOURCE_LOCK wine_display)

    # The status icon in Wine's notification area, worked through its menu's commands.
    if(TARGET kestrune_fake_edge)
      add_executable(kestrune_wine_tray_command fixtures/wine/wine_tray_command.cpp)
      target_link_options(kestrune_wine_tray_command PRIVATE -municode)
      target_link_libraries(kestrune_wine_tray_command PRIVATE kestrune_warnings)
      add_test(NAME WindowsTray.MenuStartsAndStopsTheEdgeUnderWine
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine_tray_test.sh
                ${KESTRUNE_WINE_RUN} ${KESTRUNE_WINE_PREFIX} $<TARGET_FILE:kestrune> ${_kestrune_x11_helper}
                $<TARGET_FILE:kestrune_fake_edge> $<TARGET_FILE:kestrune_wine_tray_command>)
      set_tests_properties(WindowsTray.MenuStartsAndStopsTheEdgeUnderWine PROPERTIES LABELS "windows;app"
        TIMEOUT 600 RESOURCE_LOCK wine_display)
    endif()

    # The program's logging: standard output on a full pipe nobody reads (with
    # the stand-in edge); a second instance in the same folder and a log file
    # that cannot be created, each reported in a message box.
    if(TARGET kestrune_fake_edge)
      set(_kestrune_log_test ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine_log_test.sh)
      set(_kestrune_log_test_args ${KESTRUNE_WINE_RUN} ${KESTRUNE_WINE_PREFIX} $<TARGET_FILE:kestrune>
          ${_kestrune_x11_helper} $<TARGET_FILE:kestrune_fake_edge> $<TARGET_FILE:kestrune_wine_message_box>
          ${CMAKE_BINARY_DIR}/test-artifacts)
      add_test(NAME WindowsLog.UnreadStandardOutputBlocksNothing
        COMMAND ${_kestrune_log_test} unread-stdout ${_kestrune_log_test_args})
      add_test(NAME WindowsLog.SecondInstanceInTheSameFolderEndsWith101
        COMMAND ${_kestrune_log_test} second-instance ${_kestrune_log_test_args})
      add_test(NAME WindowsLog.LogFileThatCannotBeCreatedIsShownInAMessageBox
        COMMAND ${_kestrune_log_test} log-is-a-folder ${_kestrune_log_test_args})
      add_test(NAME WindowsLog.StartedInTheSystemDirectoryWorksInTheProgramsFolder
        COMMAND ${_kestrune_log_test} system-directory ${_kestrune_log_test_args})
      set_tests_properties(WindowsLog.UnreadStandardOutputBlocksNothing
        WindowsLog.SecondInstanceInTheSameFolderEndsWith101
        WindowsLog.LogFileThatCannotBeCreatedIsShownInAMessageBox
        WindowsLog.StartedInTheSystemDirectoryWorksInTheProgramsFolder PROPERTIES LABELS "windows;app" TIMEOUT 300
        RESOURCE_LOCK wine_display)
      # Started in a folder without edge.exe, with edge.exe beside kestrune.exe:
      # the problem says where it is and how to start Kestrune there.
      add_test(NAME WindowsProblem.StartedInAnotherFolderNamesTheEdgeBesideTheProgram
        COMMAND ${_kestrune_log_test} other-folder ${_kestrune_log_test_args})
      set_tests_properties(WindowsProblem.StartedInAnotherFolderNamesTheEdgeBesideTheProgram PROPERTIES
        LABELS "windows;app" TIMEOUT 300 RESOURCE_LOCK wine_display)
    endif()

    # The window used as people use windows: keys with the stand-in edge, a
    # close and the session's end seen at once, a second start that brings
    # the window forward; the first size on a scaled 1600x1000 screen, which
    # restarts the session, so it runs alone.
    if(TARGET kestrune_fake_edge)
      set(_kestrune_use_test ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine_window_use_test.sh)
      set(_kestrune_use_test_args ${KESTRUNE_WINE_RUN} ${KESTRUNE_WINE_PREFIX} $<TARGET_FILE:kestrune>
          ${_kestrune_x11_helper} $<TARGET_FILE:kestrune_fake_edge> $<TARGET_FILE:kestrune_wine_session_control>)
      add_test(NAME WindowsWindowUse.KeysStartStopAndCopy COMMAND ${_kestrune_use_test} keys ${_kestrune_use_test_args})
      add_test(NAME WindowsWindowUse.CloseIsSeenAtOnce COMMAND ${_kestrune_use_test} close ${_kestrune_use_test_args})
      add_test(NAME WindowsWindowUse.EndOfSessionHidesTheWindowFirst
        COMMAND ${_kestrune_use_test} session-end ${_kestrune_use_test_args})
      add_test(NAME WindowsWindowUse.SecondStartRestoresTheRunningWindow
        COMMAND ${_kestrune_use_test} second ${_kestrune_use_test_args})
      set_tests_properties(WindowsWindowUse.KeysStartStopAndCopy WindowsWindowUse.CloseIsSeenAtOnce
        WindowsWindowUse.EndOfSessionHidesTheWindowFirst WindowsWindowUse.SecondStartRestoresTheRunningWindow PROPERTIES
        LABELS "windows;app" TIMEOUT 300 RESOURCE_LOCK wine_display)
      add_test(NAME WindowsWindowUse.FirstSizeFitsAScaledScreen
        COMMAND ${_kestrune_use_test} size ${_kestrune_use_test_args})
      set_tests_properties(WindowsWindowUse.FirstSizeFitsAScaledScreen PROPERTIES LABELS "windows;app" TIMEOUT 600
        RUN_SERIAL TRUE)
    endif()

    # The real n2n edge.exe against a real Linux supernode, both in a private
    # network namespace, started through the recording stand-in edge. The
    # programs are built by scripts/test-windows.sh from ../shared/peers; the
    # test skips when they are not there. It stops and restarts the Wine
    # session, so it runs alone.
    set(KESTRUNE_N2N_DIR "${PROJECT_SOURCE_DIR}/build/n2n" CACHE PATH
        "Real n2n builds for the tests: windows/edge.exe and linux/supernode")
    if(TARGET kestrune_fake_edge)
      add_test(NAME WindowsRealEdge.UnderWineInANetworkNamespace
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine_real_edge_test.sh
                ${KESTRUNE_WINE_RUN} ${KESTRUNE_WINE_PREFIX} $<TARGET_FILE:kestrune_test_app> ${_kestrune_x11_helper}
                ${CMAKE_BINARY_DIR}/test-artifacts ${KESTRUNE_N2N_DIR} $<TARGET_FILE:kestrune_fake_edge>)
      set_tests_properties(WindowsRealEdge.UnderWineInANetworkNamespace PROPERTIES LABELS "windows;app" TIMEOUT 600
        RUN_SERIAL TRUE SKIP_RETURN_CODE 77)
    endif()

    # Why the VPN does not work, read back from the real window: the real
    # edge.exe without a TAP adapter (no network class key; the key but no
    # adapter), and the stand-in for an edge without administrator rights.
    if(TARGET kestrune_fake_edge)
      add_test(NAME WindowsRealEdge.ProblemsShowInTheWindow
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine_real_edge_problem_test.sh
                ${KESTRUNE_WINE_RUN} ${KESTRUNE_WINE_PREFIX} $<TARGET_FILE:kestrune_test_app> ${_kestrune_x11_helper}
                ${CMAKE_BINARY_DIR}/test-artifacts ${KESTRUNE_N2N_DIR} $<TARGET_FILE:kestrune_fake_edge>)
      set_tests_properties(WindowsRealEdge.ProblemsShowInTheWindow PROPERTIES LABELS "windows;app" TIMEOUT 600
        RUN_SERIAL TRUE SKIP_RETURN_CODE 77)
    endif()

    # The package as a user gets it (dist/, packed by scripts/package-windows.sh
    # before this test runs): unzipped into a folder named with a blank and
    # letters outside ASCII, its own kestrune.exe and edge.exe against the real
    # supernode in a private network namespace. Stops and restarts the Wine
    # session, so it runs alone.
    add_test(NAME WindowsPackage.FromTheZipAgainstARealSupernode
      COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine_zip_test.sh
              ${KESTRUNE_WINE_RUN} ${KESTRUNE_WINE_PREFIX}
              ${PROJECT_SOURCE_DIR}/dist/kestrune-${PROJECT_VERSION}-win64.zip $<TARGET_FILE:kestrune>
              ${_kestrune_x11_helper} ${CMAKE_BINARY_DIR}/test-artifacts ${KESTRUNE_N2N_DIR}
              ${KESTRUNE_SUPERNODE} ${KESTRUNE_CHANNEL})
    set_tests_properties(WindowsPackage.FromTheZipAgainstARealSupernode PROPERTIES LABELS "windows;app;package"
      TIMEOUT 600 RUN_SERIAL TRUE SKIP_RETURN_CODE 77)

    # The installer as a user runs it, in a Wine prefix of its own: msiexec
    # puts the files into Program Files, the Start-menu shortcut and the entry
    # in "Apps"; the installed program against a real supernode in a private
    # network namespace; a later version replaces it; removal leaves nothing.
    # Also the zip unpacked into Documents, which the program notes in
    # kestrune.log as a folder others may change.
    set(_kestrune_dist ${PROJECT_SOURCE_DIR}/dist/kestrune-${PROJECT_VERSION}-win64)
    add_test(NAME WindowsPackage.InstallerIntoProgramFilesAndRemoval
      COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine_msi_test.sh
              ${KESTRUNE_WINE_RUN} ${_kestrune_dist}.msi ${_kestrune_dist}.zip $<TARGET_FILE:kestrune>
              ${_kestrune_x11_helper} $<TARGET_FILE:kestrune_wine_shortcut> ${KESTRUNE_ICON_FILE}
              ${PROJECT_SOURCE_DIR}/scripts/build-msi.sh ${KESTRUNE_N2N_DIR} ${KESTRUNE_SUPERNODE} ${KESTRUNE_CHANNEL})
    set_tests_properties(WindowsPackage.InstallerIntoProgramFilesAndRemoval PROPERTIES LABELS "windows;app;package"
      TIMEOUT 900 RUN_SERIAL TRUE SKIP_RETURN_CODE 77)
    # DLLs planted beside the zip's kestrune.exe and edge.exe under the names
    # they use, with Wine told to prefer them: none is loaded. In a Wine prefix
    # and a network namespace of its own.
    add_test(NAME WindowsPackage.PlantedDllsAreNotLoaded
      COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine_dll_plant_test.sh
              ${KESTRUNE_WINE_RUN} ${_kestrune_dist}.zip $<TARGET_FILE:kestrune> ${_kestrune_x11_helper}
              $<TARGET_FILE:kestrune_wine_planted_dll> $<TARGET_FILE:kestrune_wine_load_by_name>)
    set_tests_properties(WindowsPackage.PlantedDllsAreNotLoaded PROPERTIES LABELS "windows;app;package"
      TIMEOUT 600 RUN_SERIAL TRUE SKIP_RETURN_CODE 77)

    # The window on a display scaled to 150% and 200% (Wine's LogPixels 144
    # and 192): it opens that much larger, with nothing cut. Changes the
    # prefix's display setting and restarts the Wine session, so it runs alone.
    add_test(NAME WindowsScaledDisplay.WindowOpensLargeEnough
      COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine_dpi_test.sh
              ${KESTRUNE_WINE_RUN} ${KESTRUNE_WINE_PREFIX} $<TARGET_FILE:kestrune> ${_kestrune_x11_helper}
              ${CMAKE_BINARY_DIR}/test-artifacts)
    set_tests_properties(WindowsScaledDisplay.WindowOpensLargeEnough PROPERTIES LABELS "windows;app" TIMEOUT 600
      RUN_SERIAL TRUE)
    # The Wine session keeps its X server while a window test's X server of
    # another network namespace comes and goes. Restarts the session, so it
    # runs alone; needs root.
    add_test(NAME WindowsSession.KeepsItsDisplayBesideOtherNamespaces
      COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine_session_display_test.sh
              ${KESTRUNE_WINE_RUN} ${KESTRUNE_WINE_PREFIX})
    set_tests_properties(WindowsSession.KeepsItsDisplayBesideOtherNamespaces PROPERTIES LABELS "windows;app"
      TIMEOUT 300 RUN_SERIAL TRUE SKIP_RETURN_CODE 77)
  else()
    message(WARNING "No host C++ compiler with Xlib headers: the Wine smoke test is left out")
  endif()
endif()
