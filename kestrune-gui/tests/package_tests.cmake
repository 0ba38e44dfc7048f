# The Linux package (dist/, packed by scripts/package-linux.sh before these
# tests run): Debian's checks of it, and an install into a throwaway copy of
# the system where a new user runs it against a real supernode. Both skip
# without n2n's source archive (no package can be built then); the install
# also without the real supernode (KESTRUNE_N2N_DIR of real_window_tests.cmake).
if(NOT WIN32)
  set(KESTRUNE_N2N_ARCHIVE "${PROJECT_SOURCE_DIR}/../shared/peers/n2n-3.1.1.tar.gz" CACHE FILEPATH
      "n2n's source archive, from which the packages' edge is built")
  set(_kestrune_deb ${PROJECT_SOURCE_DIR}/dist/kestrune_${PROJECT_VERSION}_amd64.deb)
  add_test(NAME LinuxPackage.PassesDebiansChecks
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/package/deb_checks_test.sh ${_kestrune_deb} ${KESTRUNE_N2N_ARCHIVE})
  set_tests_properties(LinuxPackage.PassesDebiansChecks PROPERTIES LABELS package TIMEOUT 600 SKIP_RETURN_CODE 77)
  add_test(NAME LinuxPackage.InstallsRunsForANewUserAndPurges
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/package/deb_install_test.sh ${_kestrune_deb} ${KESTRUNE_N2N_ARCHIVE}
            ${KESTRUNE_N2N_DIR}/supernode ${KESTRUNE_SUPERNODE} ${CMAKE_BINARY_DIR}/test-artifacts)
  set_tests_properties(LinuxPackage.InstallsRunsForANewUserAndPurges PROPERTIES LABELS "package;app" TIMEOUT 600
    SKIP_RETURN_CODE 77)
endif()
