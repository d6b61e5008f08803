# WebKit (flindor::wpe) and GStreamer (flindor::gstreamer) are linked only by
# the programs that use them: the game (its platform glue, flindor_platform,
# uses the web view and the video) and the test program of the service's own layer
# (test_pf_webview, test_pf_video). Everything else, the engine's resource
# tests above all, links neither.
#
# Included by tests/CMakeLists.txt, which calls flindor_write_heavy_links()
# when the build is configured: what each test program links, through its
# libraries and theirs, is written to a manifest. The test checks it:
#
#   cmake -DMANIFEST=<file> -P HeavyLinks.cmake
#
# The manifest sets FLINDOR_HEAVY_PROGRAMS (the programs) and, per program,
# FLINDOR_HEAVY_<program>: which of game (flindor_platform), wpe and gstreamer
# it links.

cmake_policy(VERSION 3.25)

# flindor_link_closure(<target> <out_var>): the targets <target> links,
# directly or through others (aliases resolved).
function(flindor_link_closure target out_var)
  set(seen)
  get_target_property(queue ${target} LINK_LIBRARIES)
  while(queue)
    list(POP_FRONT queue item)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(NOT TARGET "${item}")
      continue()
    endif()
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      set(item ${aliased})
    endif()
    if(item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(links ${item} INTERFACE_LINK_LIBRARIES)
    if(links)
      list(APPEND queue ${links})
    endif()
  endwhile()
  set(${out_var} "${seen}" PARENT_SCOPE)
endfunction()

# flindor_write_heavy_links(<manifest> <program>...)
function(flindor_write_heavy_links manifest)
  set(text "set(FLINDOR_HEAVY_PROGRAMS \"${ARGN}\")\n")
  get_target_property(wpe flindor::wpe ALIASED_TARGET)
  get_target_property(gstreamer flindor::gstreamer ALIASED_TARGET)
  foreach(program ${ARGN})
    flindor_link_closure(${program} closure)
    set(heavy)
    foreach(what game wpe gstreamer)
      set(name flindor_platform)
      if(NOT what STREQUAL "game")
        set(name ${${what}})
      endif()
      if(name IN_LIST closure)
        list(APPEND heavy ${what})
      endif()
    endforeach()
    string(APPEND text "set(FLINDOR_HEAVY_${program} \"${heavy}\")\n")
  endforeach()
  file(CONFIGURE OUTPUT ${manifest} CONTENT "${text}" @ONLY)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT MANIFEST)
    message(FATAL_ERROR "Usage: cmake -DMANIFEST=<file> -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  include("${MANIFEST}")
  set(failures)
  if(NOT "test_game" IN_LIST FLINDOR_HEAVY_PROGRAMS)
    list(APPEND failures "the resource tests (test_game) are not among the programs checked")
  endif()
  foreach(program ${FLINDOR_HEAVY_PROGRAMS})
    set(links ${FLINDOR_HEAVY_${program}})
    foreach(library wpe gstreamer)
      if(library STREQUAL "wpe")
        set(user test_pf_webview)
        set(what "WebKit (flindor::wpe), which only the web view uses")
      else()
        set(user test_pf_video)
        set(what "GStreamer (flindor::gstreamer), which only the video uses")
      endif()
      if(library IN_LIST links AND NOT "game" IN_LIST links AND NOT program STREQUAL user)
        list(APPEND failures "${program} links ${what}")
      endif()
    endforeach()
  endforeach()
  if(failures)
    string(REPLACE ";" "\n  " lines "${failures}")
    message(FATAL_ERROR "Programs link libraries they do not use:\n  ${lines}\n"
      "Link the engine's layers the program uses (engine_<layer>), not the whole engine.")
  endif()
  list(LENGTH FLINDOR_HEAVY_PROGRAMS count)
  message(STATUS "None of the ${count} programs links WebKit or GStreamer without using them")
endif()
