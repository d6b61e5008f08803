# The layering check of the engine and the game: every #include of a layer's files that
# names a file of another layer must name a layer below it (one it depends
# on, directly or through others). Includes that resolve to no file of the
# layers (system headers such as <net/if.h>) are not judged.
#
# Included by cmake/EngineLayers.cmake and cmake/GameLayers.cmake, which run
# the check when the build is configured and again before the layers are
# compiled. It also runs on its own over a manifest:
#
#   cmake -DMANIFEST=<file> [-DSTAMP=<file>] -P cmake/CheckLayers.cmake
#
# The manifest sets, in CMake syntax:
#   FLINDOR_LAYER_BASE          folder that the messages name files against
#   FLINDOR_LAYER_ROOTS         folders that resolve #include <...>
#   FLINDOR_LAYERS              the layers, each after those it depends on
#   FLINDOR_LAYER_<l>_DEPENDS   the layers <l> links directly
#   FLINDOR_LAYER_<l>_FILES     the files of <l>, absolute paths
#   FLINDOR_LAYER_<l>_FOLDER    the namespace folder of <l>, when not named <l>
#   FLINDOR_LAYER_<l>_TARGET    the library of <l>, when not engine_<l>
#   FLINDOR_LAYER_SUBJECT       what the layers make up, for the messages
#                               (default "engine")
#   FLINDOR_LAYER_DECLARED_IN   where the layers are declared (default
#                               engine/CMakeLists.txt)
# On success the run touches STAMP; on a violation it fails with one line per
# offending include: file, line, the include, its layer and what is allowed.

cmake_policy(VERSION 3.25)

# flindor_check_layers(<out_var>): the violations, one message line each,
# of the layers described by the FLINDOR_LAYER* variables of the caller.
function(flindor_check_layers out_var)
  set(violations)
  # Every file and its layer, as two parallel lists.
  set(owned_files)
  set(owners)
  foreach(layer ${FLINDOR_LAYERS})
    foreach(file ${FLINDOR_LAYER_${layer}_FILES})
      list(APPEND owned_files "${file}")
      list(APPEND owners ${layer})
    endforeach()
    # What the layer may include: itself and the closure of its dependencies.
    set(closure ${layer})
    foreach(dep ${FLINDOR_LAYER_${layer}_DEPENDS})
      if(NOT DEFINED closure_of_${dep})
        list(APPEND violations "layer ${layer} depends on ${dep}, which is not declared before it")
        continue()
      endif()
      list(APPEND closure ${closure_of_${dep}})
    endforeach()
    list(REMOVE_DUPLICATES closure)
    set(closure_of_${layer} ${closure})
  endforeach()

  set(subject engine)
  if(FLINDOR_LAYER_SUBJECT)
    set(subject ${FLINDOR_LAYER_SUBJECT})
  endif()
  foreach(layer ${FLINDOR_LAYERS})
    set(target_of_${layer} engine_${layer})
    if(FLINDOR_LAYER_${layer}_TARGET)
      set(target_of_${layer} ${FLINDOR_LAYER_${layer}_TARGET})
    endif()
  endforeach()

  foreach(layer ${FLINDOR_LAYERS})
    set(allowed ${closure_of_${layer}})
    list(REMOVE_ITEM allowed ${layer})
    if(allowed)
      string(REPLACE ";" ", " allowed_text "${allowed}")
    else()
      set(allowed_text "no other layer of the ${subject}")
    endif()
    foreach(file ${FLINDOR_LAYER_${layer}_FILES})
      if(NOT file MATCHES "\\.(h|hpp|inl|c|cpp)$")
        continue()
      endif()
      file(READ "${file}" text)
      string(REGEX MATCHALL "(^|\n)[ \t]*#[ \t]*include[ \t]*[<\"][^>\"\n]+[>\"]" includes "${text}")
      get_filename_component(dir "${file}" DIRECTORY)
      foreach(include ${includes})
        string(REGEX REPLACE "^.*include[ \t]*([<\"])([^>\"]+)[>\"]$" "\\1" delimiter "${include}")
        string(REGEX REPLACE "^.*include[ \t]*([<\"])([^>\"]+)[>\"]$" "\\2" name "${include}")
        # A quoted name looks beside the file first, as the compiler does.
        set(candidates)
        if(delimiter STREQUAL "\"")
          get_filename_component(beside "${name}" ABSOLUTE BASE_DIR "${dir}")
          list(APPEND candidates "${beside}")
        endif()
        foreach(root ${FLINDOR_LAYER_ROOTS})
          get_filename_component(rooted "${name}" ABSOLUTE BASE_DIR "${root}")
          list(APPEND candidates "${rooted}")
        endforeach()
        set(owner)
        foreach(candidate ${candidates})
          list(FIND owned_files "${candidate}" index)
          if(index GREATER_EQUAL 0)
            list(GET owners ${index} owner)
            break()
          endif()
        endforeach()
        if(NOT owner OR owner IN_LIST closure_of_${layer})
          continue()
        endif()
        # The line: count the line breaks before the include.
        string(FIND "${text}" "${include}" position)
        if(include MATCHES "^\n")
          math(EXPR position "${position} + 1")
        endif()
        string(SUBSTRING "${text}" 0 ${position} before)
        string(REGEX MATCHALL "\n" breaks "${before}")
        list(LENGTH breaks line)
        math(EXPR line "${line} + 1")
        set(shown "${file}")
        if(FLINDOR_LAYER_BASE)
          file(RELATIVE_PATH shown "${FLINDOR_LAYER_BASE}" "${file}")
        endif()
        if(delimiter STREQUAL "<")
          set(written "<${name}>")
        else()
          set(written "\"${name}\"")
        endif()
        set(namespace ${owner})
        if(FLINDOR_LAYER_${owner}_FOLDER)
          set(namespace ${FLINDOR_LAYER_${owner}_FOLDER})
        endif()
        list(APPEND violations
          "${shown}:${line}: #include ${written} is of namespace ${namespace} (${target_of_${owner}}), which ${target_of_${layer}} does not depend on (it may include ${allowed_text})")
      endforeach()
    endforeach()
  endforeach()
  set(${out_var} "${violations}" PARENT_SCOPE)
endfunction()

# flindor_report_layer_violations(<violations>): fails with them, if any.
function(flindor_report_layer_violations violations)
  if(violations)
    set(subject engine)
    if(FLINDOR_LAYER_SUBJECT)
      set(subject ${FLINDOR_LAYER_SUBJECT})
    endif()
    set(declared_in engine/CMakeLists.txt)
    if(FLINDOR_LAYER_DECLARED_IN)
      set(declared_in ${FLINDOR_LAYER_DECLARED_IN})
    endif()
    list(LENGTH violations count)
    string(REPLACE ";" "\n  " lines "${violations}")
    message(FATAL_ERROR
      "The ${subject}'s layering is broken (${count} include(s)): a layer may include only the layers below it.\n  ${lines}\n"
      "Move what both need down a layer, or declare the dependency in ${declared_in} if it points down.")
  endif()
endfunction()

# flindor_layers_manifest_and_check(<folder> <target> <comment> HEAD <var>...
#   PER_LAYER <property>...): writes the manifest of the layers described by
# the caller's FLINDOR_LAYER* variables (the HEAD variables, FLINDOR_LAYERS,
# and each layer's PER_LAYER properties) to <binary dir>/<folder>/layers.cmake
# and returns its path in FLINDOR_LAYERS_MANIFEST; runs the check now, so a
# configure with an include that points the wrong way fails at once, and
# adds <target>, which checks again before every build that changed a file
# of the layers.
function(flindor_layers_manifest_and_check folder target comment)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "HEAD;PER_LAYER")
  set(manifest)
  foreach(what ${arg_HEAD})
    string(APPEND manifest "set(FLINDOR_LAYER_${what} \"${FLINDOR_LAYER_${what}}\")\n")
  endforeach()
  string(APPEND manifest "set(FLINDOR_LAYERS \"${FLINDOR_LAYERS}\")\n")
  set(all_files)
  foreach(layer ${FLINDOR_LAYERS})
    foreach(what ${arg_PER_LAYER})
      get_property(FLINDOR_LAYER_${layer}_${what} GLOBAL PROPERTY FLINDOR_LAYER_${layer}_${what})
      string(APPEND manifest "set(FLINDOR_LAYER_${layer}_${what} \"${FLINDOR_LAYER_${layer}_${what}}\")\n")
    endforeach()
    list(APPEND all_files ${FLINDOR_LAYER_${layer}_FILES})
  endforeach()
  set(manifest_file ${CMAKE_BINARY_DIR}/${folder}/layers.cmake)
  file(CONFIGURE OUTPUT ${manifest_file} CONTENT "${manifest}" @ONLY)
  set(FLINDOR_LAYERS_MANIFEST ${manifest_file} PARENT_SCOPE)

  flindor_check_layers(violations)
  flindor_report_layer_violations("${violations}")

  set(stamp ${CMAKE_BINARY_DIR}/${folder}/layers.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${manifest_file} -DSTAMP=${stamp} -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake
    DEPENDS ${all_files} ${manifest_file} ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake
    COMMENT "${comment}"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${stamp})
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT MANIFEST)
    message(FATAL_ERROR "Usage: cmake -DMANIFEST=<file> [-DSTAMP=<file>] -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  include("${MANIFEST}")
  flindor_check_layers(violations)
  flindor_report_layer_violations("${violations}")
  if(STAMP)
    file(TOUCH "${STAMP}")
  endif()
endif()
