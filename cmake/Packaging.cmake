# Install rules and the Debian package (cpack -G DEB in the build folder).
include(GNUInstallDirs)

install(TARGETS qzcheck RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/doc/qzcheck.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(QZ_PACKAGE_MAINTAINER "QZCHECK maintainers <maintainers@users.noreply.c-seed-70a1ec7f.example>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qzcheck)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QZ_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "hardware diagnostic of the QZ-9100 device programmer")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "qzcheck drives and reads back every pin driver of a QZ-9100 universal\n"
  "device programmer on a PC printer port, with the self-test adapter in its\n"
  "40-pin ZIF socket, and reports OK or the first failing pin for each of its\n"
  "ten steps, once or in a burn-in loop. It runs full screen in a terminal or\n"
  "as a batch self-test, and has a simulated programmer to try it without the\n"
  "box.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QZ_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries qzcheck links against become the package's Depends.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)

# What an install and the package hold, checked from the test suite.
if(QZ_BUILD_TESTS)
  foreach(check install package)
    add_test(NAME Packaging.${check}
             COMMAND ${CMAKE_SOURCE_DIR}/tests/package/check_${check}.sh ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
    set_tests_properties(Packaging.${check} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
  endforeach()
  # glibc's checked calls only come with optimisation and without the sanitizers.
  if(QZ_SANITIZE OR QZ_FUZZ)
    set(fortify no-fortify)
  else()
    set(fortify $<IF:$<CONFIG:Debug>,no-fortify,fortify>)
  endif()
  add_test(NAME Packaging.hardening
           COMMAND ${CMAKE_SOURCE_DIR}/tests/package/check_hardening.sh $<TARGET_FILE:qzcheck> ${fortify})
endif()
