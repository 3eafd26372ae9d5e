# SPDX-License-Identifier: GPL-2.0-or-later
# Install rules and the Debian package (cpack -G DEB in the build folder).
include(GNUInstallDirs)

set(QZ_PACKAGE_MAINTAINER "QZCHECK developers <qzcheck@qzcheck.org>")

# The changelog's latest entry is this version: the package's changelog and
# the program must not disagree.
file(STRINGS ${CMAKE_SOURCE_DIR}/debian/changelog changelog_head LIMIT_COUNT 1)
string(REPLACE "." "\\." version_pattern ${PROJECT_VERSION})
if(NOT changelog_head MATCHES "^qzcheck \\(${version_pattern}\\) ")
  message(FATAL_ERROR "debian/changelog begins with '${changelog_head}', not with version ${PROJECT_VERSION}: "
                      "add an entry for it")
endif()

# The manual page, the user's README and the changelog go compressed, as
# Debian's policy asks of documentation, without a name or a time in the gzip
# header, so that the package is the same bytes from one build to the next.
# The README of the source tree is the developers'.
set(QZ_GZIPPED ${CMAKE_BINARY_DIR}/gzipped)
set(QZ_GZIP_PAIRS "doc/qzcheck.1:qzcheck.1.gz" "doc/README:README.gz" "debian/changelog:changelog.gz")
if(TARGET qzbox)
  list(APPEND QZ_GZIP_PAIRS "doc/qzbox.1:qzbox.1.gz")
endif()
foreach(pair ${QZ_GZIP_PAIRS})
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 source)
  list(GET pair 1 output)
  add_custom_command(OUTPUT ${QZ_GZIPPED}/${output}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${QZ_GZIPPED}
                     COMMAND sh -c "gzip -9 -n -c \"$0\" >\"$1\"" ${CMAKE_SOURCE_DIR}/${source} ${QZ_GZIPPED}/${output}
                     DEPENDS ${CMAKE_SOURCE_DIR}/${source}
                     VERBATIM)
  list(APPEND gzipped ${QZ_GZIPPED}/${output})
endforeach()
add_custom_target(qz_gzipped ALL DEPENDS ${gzipped})

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS qzcheck RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${QZ_GZIPPED}/qzcheck.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# qzbox, where libfuse 3 let it be built, with its manual page.
if(TARGET qzbox)
  install(TARGETS qzbox RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${QZ_GZIPPED}/qzbox.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${QZ_GZIPPED}/README.gz ${CMAKE_SOURCE_DIR}/debian/copyright ${QZ_GZIPPED}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/doc/qzcheck.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME qzcheck)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qzcheck)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QZ_PACKAGE_MAINTAINER})
# The summary and the description are those of the binary package in
# debian/control, whose continuation lines begin with a space and whose " ."
# lines are empty lines.
file(STRINGS ${CMAKE_SOURCE_DIR}/debian/control control_lines)
set(in_description FALSE)
set(CPACK_PACKAGE_DESCRIPTION "")
foreach(line IN LISTS control_lines)
  if(line MATCHES "^Description: (.*)$")
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_MATCH_1}")
    set(in_description TRUE)
  elseif(in_description AND line MATCHES "^ (.*)$")
    set(text "${CMAKE_MATCH_1}")
    if(text STREQUAL ".")
      set(text "")
    endif()
    string(APPEND CPACK_PACKAGE_DESCRIPTION "${text}\n")
  else()
    set(in_description FALSE)
  endif()
endforeach()
string(REGEX REPLACE "\n$" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
if(TARGET qzbox)
  # fusermount3 and the FUSE device's setup, for qzbox.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fuse3)
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QZ_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries qzcheck links against become the package's Depends.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)

# What an install and the package hold, checked from the test suite. glibc's
# checked calls come with the caller's last word on _FORTIFY_SOURCE, or else
# with optimisation and without the sanitizers.
if(QZ_BUILD_TESTS)
  if(QZ_CALLER_FORTIFY)
    string(REGEX MATCHALL "-[DU] ?_FORTIFY_SOURCE(=[0-9]+)?" fortify_flags "${QZ_CALLER_COMPILE_FLAGS}")
    list(GET fortify_flags -1 fortify_flag)
    if(fortify_flag MATCHES "=[1-9]")
      set(fortify fortify)
    else()
      set(fortify no-fortify)
    endif()
  elseif(QZ_SANITIZE OR QZ_FUZZ)
    set(fortify no-fortify)
  else()
    set(fortify $<IF:$<CONFIG:Debug>,no-fortify,fortify>)
  endif()
  add_test(NAME Packaging.install
           COMMAND ${CMAKE_SOURCE_DIR}/tests/package/check_install.sh ${CMAKE_BINARY_DIR} ${PROJECT_VERSION}
                   ${CMAKE_SOURCE_DIR})
  add_test(NAME Packaging.package
           COMMAND ${CMAKE_SOURCE_DIR}/tests/package/check_package.sh ${CMAKE_BINARY_DIR} ${PROJECT_VERSION}
                   ${CMAKE_SOURCE_DIR} ${fortify})
  add_test(NAME Packaging.hardening
           COMMAND ${CMAKE_SOURCE_DIR}/tests/package/check_hardening.sh $<TARGET_FILE:qzcheck> ${fortify})
  add_test(NAME Packaging.caller_flags
           COMMAND ${CMAKE_SOURCE_DIR}/tests/package/check_caller_flags.sh ${CMAKE_SOURCE_DIR} ${CMAKE_CXX_COMPILER})
  if(TARGET qzbox)
    add_test(NAME Packaging.hardeningOfQzbox
             COMMAND ${CMAKE_SOURCE_DIR}/tests/package/check_hardening.sh $<TARGET_FILE:qzbox> ${fortify})
  endif()
  set_tests_properties(Packaging.install Packaging.package Packaging.caller_flags PROPERTIES SKIP_RETURN_CODE 77
                                                                                          TIMEOUT 300)
endif()
