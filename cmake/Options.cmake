# SPDX-License-Identifier: GPL-2.0-or-later
# The compiler and linker options of every target of ours, set per target by
# qz_set_options: nothing is set for the whole directory, so that a target
# brought in from outside keeps its own.
include(CheckPIESupported)
check_pie_supported()

# qz_set_options(target...): warnings (errors with QZ_WERROR), the sanitizers
# with QZ_SANITIZE, and the hardening a distribution expects: stack protector,
# stack clash protection, fortified libc calls where the code is optimised,
# position-independent code, and for programs full RELRO with immediate binding.
function(qz_set_options)
  foreach(target ${ARGN})
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wformat=2)
    if(QZ_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()

    if(QZ_SANITIZE)
      target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                               -fno-sanitize-recover=all)
      target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    endif()

    target_compile_options(${target} PRIVATE -fstack-protector-strong -fstack-clash-protection)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i[3-6]86)$")
      target_compile_options(${target} PRIVATE -fcf-protection)
    endif()
    # glibc's checked calls need optimisation, and the sanitizers check the
    # same calls themselves.
    if(NOT QZ_SANITIZE AND NOT QZ_FUZZ)
      target_compile_options(${target} PRIVATE "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
    endif()
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_options(${target} PRIVATE -Wl,-z,relro -Wl,-z,now)
    endif()
  endforeach()
endfunction()
