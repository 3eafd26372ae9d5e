# SPDX-License-Identifier: GPL-2.0-or-later
# The compiler and linker options of every target of ours, set per target by
# qz_set_options: nothing is set for the whole directory, so that a target
# brought in from outside keeps its own.
include(CheckPIESupported)
check_pie_supported()

# The flags the caller gave (CXXFLAGS, CPPFLAGS and LDFLAGS, or the CMake
# variables they fill): a distribution sets its own hardening there, and each
# kind it chose, or turned off, is left as it is.
string(TOUPPER "${CMAKE_BUILD_TYPE}" caller_build_type)
set(QZ_CALLER_COMPILE_FLAGS " ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${caller_build_type}} ")
set(QZ_CALLER_LINK_FLAGS " ${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_EXE_LINKER_FLAGS_${caller_build_type}} ")
string(REGEX MATCH "[ ]-[DU] ?_FORTIFY_SOURCE" QZ_CALLER_FORTIFY "${QZ_CALLER_COMPILE_FLAGS}")
string(REGEX MATCH "[ ]-f(no-)?stack-protector" caller_stack_protector "${QZ_CALLER_COMPILE_FLAGS}")
string(REGEX MATCH "[ ]-f(no-)?stack-clash-protection" caller_stack_clash "${QZ_CALLER_COMPILE_FLAGS}")
string(REGEX MATCH "[ ]-f(no-)?cf-protection" caller_cf_protection "${QZ_CALLER_COMPILE_FLAGS}")
string(REGEX MATCH "[ ]-f(no-)?(pie|PIE)[ ]|[ ]-(no-)?pie[ ]" caller_pie "${QZ_CALLER_COMPILE_FLAGS}${QZ_CALLER_LINK_FLAGS}")
string(REGEX MATCH "[ ,](no)?relro[ ,]" caller_relro "${QZ_CALLER_LINK_FLAGS}")
string(REGEX MATCH "[ ,](now|lazy)[ ,]" caller_now "${QZ_CALLER_LINK_FLAGS}")

# qz_set_options(target...): warnings (errors with QZ_WERROR), the sanitizers
# with QZ_SANITIZE, and, where the caller chose none, the hardening a
# distribution expects: stack protector, stack clash protection, fortified libc
# calls where the code is optimised, position-independent code, and for
# programs full RELRO with immediate binding.
function(qz_set_options)
  foreach(target ${ARGN})
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wformat=2)
    # GCC 12 at -O3 takes some std::string concatenations for overlapping
    # copies (GCC bug 105329), a warning with nothing behind it.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
       AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${target} PRIVATE -Wno-restrict)
    endif()
    if(QZ_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()

    if(QZ_SANITIZE)
      target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                               -fno-sanitize-recover=all)
      target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    endif()

    if(NOT caller_stack_protector)
      target_compile_options(${target} PRIVATE -fstack-protector-strong)
    endif()
    if(NOT caller_stack_clash)
      target_compile_options(${target} PRIVATE -fstack-clash-protection)
    endif()
    if(NOT caller_cf_protection AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i[3-6]86)$")
      target_compile_options(${target} PRIVATE -fcf-protection)
    endif()
    # glibc's checked calls need optimisation, and the sanitizers check the
    # same calls themselves.
    if(NOT QZ_CALLER_FORTIFY AND NOT QZ_SANITIZE AND NOT QZ_FUZZ)
      target_compile_options(${target} PRIVATE "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
    endif()
    if(NOT caller_pie)
      set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      if(NOT caller_relro)
        target_link_options(${target} PRIVATE -Wl,-z,relro)
      endif()
      if(NOT caller_now)
        target_link_options(${target} PRIVATE -Wl,-z,now)
      endif()
    endif()
  endforeach()
endfunction()
