# SPDX-License-Identifier: GPL-2.0-or-later
# The layer rule, written down once for the checks of tests/check_layers.sh:
# what each layer may use besides itself. It is kept apart from the link lines
# on purpose, so that a link line added in passing cannot widen it.
#   platform/host             nothing of ours: clock, signals, files, process, speaker
#   platform/terminal         platform/host: the screen, the keys and the lines out
#   platform/ports            platform/host: the port backends, the gate and the trace
#   link, sim                 platform/host, platform/ports
#   ui                        platform/host, platform/terminal
#   selftest                  platform/host, platform/ports, link
#   diagnose                  platform/host, platform/ports, link, sim, selftest
#   frontends                 platform, link, ui, selftest
#   report                    platform, link, ui, selftest, frontends
#   app                       all of them
#   fuse                      platform/host
#   box                       platform/host, platform/ports, sim, fuse
# The terminal and the ports do not use each other, nor link and ui, nor
# link and sim. A layer is named by its folder; its CMake target is the
# folder with "_" for "/" (platform_host). "platform" alone stands for its
# three rooms. (fuse and box are built with libfuse 3 only; a layer that is
# not built is not checked.)
set(QZ_LAYERS platform/host platform/terminal platform/ports link ui sim selftest diagnose frontends report app fuse box)
set(QZ_PLATFORM platform/host platform/terminal platform/ports)
set(QZ_LAYER_USES_platform/host "")
set(QZ_LAYER_USES_platform/terminal platform/host)
set(QZ_LAYER_USES_platform/ports platform/host)
set(QZ_LAYER_USES_link platform/host platform/ports)
set(QZ_LAYER_USES_ui platform/host platform/terminal)
set(QZ_LAYER_USES_sim platform/host platform/ports)
set(QZ_LAYER_USES_selftest platform/host platform/ports link)
set(QZ_LAYER_USES_diagnose platform/host platform/ports link sim selftest)
set(QZ_LAYER_USES_frontends ${QZ_PLATFORM} link ui selftest)
set(QZ_LAYER_USES_report ${QZ_PLATFORM} link ui selftest frontends)
set(QZ_LAYER_USES_app ${QZ_PLATFORM} link ui sim selftest diagnose frontends report)
set(QZ_LAYER_USES_fuse platform/host)
set(QZ_LAYER_USES_box platform/host platform/ports sim fuse)

# qz_layer_target(out layer): the CMake target of a layer's folder.
function(qz_layer_target out layer)
  string(REPLACE "/" "_" target "${layer}")
  set(${out} ${target} PARENT_SCOPE)
endfunction()

# qz_layers_below(out layers...): the layers given and all they may use.
function(qz_layers_below out)
  set(result "")
  foreach(layer ${ARGN})
    list(APPEND result ${layer} ${QZ_LAYER_USES_${layer}})
  endforeach()
  list(REMOVE_DUPLICATES result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# qz_layer_unit(name target uses...): one line of the rules file, a unit
# checked on its own: its name (a layer, or tests/FOLDER), the layers it may
# use, the files nm reads (a layer's library, a test folder's objects) and its
# object files. The test support is no unit: it serves every test folder.
set_property(GLOBAL PROPERTY QZ_LAYER_UNITS "")
function(qz_layer_unit name target)
  string(REPLACE ";" " " uses "${ARGN}")
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "OBJECT_LIBRARY")
    set(nm_files "$<TARGET_OBJECTS:${target}>")
  else()
    set(nm_files "$<TARGET_FILE:${target}>")
  endif()
  set_property(GLOBAL APPEND_STRING PROPERTY QZ_LAYER_UNITS "${name}|${uses}|${nm_files}|$<TARGET_OBJECTS:${target}>\n")
endfunction()

# qz_layer_checks(): the rules file and the two checks in CTest, after every
# unit is declared.
function(qz_layer_checks)
  foreach(layer ${QZ_LAYERS})
    qz_layer_target(target ${layer})
    if(NOT TARGET ${target})
      continue()
    endif()
    qz_layer_unit(${layer} ${target} ${QZ_LAYER_USES_${layer}})
  endforeach()
  get_property(units GLOBAL PROPERTY QZ_LAYER_UNITS)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/layers/rules CONTENT "${units}")
  foreach(check "includes;IncludeNothingOfALayerAbove" "symbols;UseNoSymbolOfALayerAbove")
    list(GET check 0 what)
    list(GET check 1 name)
    add_test(NAME Layers.${name}
             COMMAND bash ${CMAKE_SOURCE_DIR}/tests/check_layers.sh ${what} ${CMAKE_BINARY_DIR}/layers/rules
                     ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${CMAKE_MAKE_PROGRAM} ${CMAKE_NM})
    set_tests_properties(Layers.${name} PROPERTIES SKIP_RETURN_CODE 77)
  endforeach()
endfunction()
