# The game's layers: one static library per part of the game, flindor_<part>,
# built from the files of the part's folder, each linking only the game
# layers declared before it and the engine layers it names; the program on
# top. The include check (cmake/CheckLayers.cmake) covers the engine and the
# game together: it refuses, when the build is configured and again before
# the game is compiled, an include of a game file from a layer that is not
# above it, and any include of a game file from the engine.
#
# flindor_game_layer(<target>
#   FOLDER <folder>           the layer's folder, relative to the project root
#                             (its files, with those of its subfolders)
#   [TOP]                     only the files directly in the folder: its
#                             subfolders are layers of their own
#   [EXCLUDE <name>...]       files of the folder that the layer leaves out
#                             (a program's)
#   [INCLUDE <folder>]        its public include folder, relative to the
#                             project root (default source: the game's
#                             headers are included as "physics/World.h")
#   [NAMESPACE <name>]        its namespace, for the check's messages
#                             (default the folder's name)
#   [DEPENDS <target>...]     the game layers it links directly
#   [ENGINE <layer>...]       the engine layers it links directly (lang, gr, ...)
#   [LIBRARIES <target>...])  third-party libraries (PUBLIC)
#
# flindor_game_program(<target> FOLDER <folder> SOURCES <name>...
#   [DEPENDS <target>...] [ENGINE <layer>...]): the executable over the named
# files of the folder, on top of the layers.
#
# flindor_game_finish(): checks that every file in the layers' folders
# belongs to a layer or a program, and runs the include check.

include(${CMAKE_CURRENT_LIST_DIR}/CheckLayers.cmake)

# Records <target> as a layer of the check; the files are absolute paths.
function(flindor_game_register target namespace depends engine_layers files)
  set(all_depends ${depends} ${engine_layers})
  set_property(GLOBAL APPEND PROPERTY FLINDOR_GAME_LAYERS ${target})
  set_property(GLOBAL APPEND PROPERTY FLINDOR_GAME_FILES ${files})
  set_property(GLOBAL PROPERTY FLINDOR_LAYER_${target}_DEPENDS ${all_depends})
  set_property(GLOBAL PROPERTY FLINDOR_LAYER_${target}_FILES ${files})
  set_property(GLOBAL PROPERTY FLINDOR_LAYER_${target}_FOLDER ${namespace})
  set_property(GLOBAL PROPERTY FLINDOR_LAYER_${target}_TARGET ${target})
endfunction()

# Fails unless the game and engine layers named are declared.
function(flindor_game_check_depends target depends engine_layers)
  get_property(game_layers GLOBAL PROPERTY FLINDOR_GAME_LAYERS)
  get_property(layers GLOBAL PROPERTY FLINDOR_ENGINE_LAYERS)
  if(target IN_LIST game_layers)
    message(FATAL_ERROR "${target} is declared twice")
  endif()
  foreach(dep ${depends})
    if(NOT dep IN_LIST game_layers)
      message(FATAL_ERROR "${target} depends on ${dep}, which is not declared before it: a layer links only the layers below it")
    endif()
  endforeach()
  foreach(dep ${engine_layers})
    if(NOT dep IN_LIST layers)
      message(FATAL_ERROR "${target} uses the engine layer ${dep}, which the engine does not declare (engine/CMakeLists.txt)")
    endif()
  endforeach()
endfunction()

function(flindor_game_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "TOP" "FOLDER;INCLUDE;NAMESPACE" "EXCLUDE;DEPENDS;ENGINE;LIBRARIES")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_FOLDER)
    message(FATAL_ERROR "flindor_game_layer(${target} FOLDER <folder> ...): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_INCLUDE)
    set(arg_INCLUDE source)
  endif()
  if(NOT arg_NAMESPACE)
    get_filename_component(arg_NAMESPACE ${arg_FOLDER} NAME)
  endif()
  flindor_game_check_depends(${target} "${arg_DEPENDS}" "${arg_ENGINE}")

  set(dir ${PROJECT_SOURCE_DIR}/${arg_FOLDER})
  set(files)
  foreach(pattern *.h *.hpp *.inl *.c *.cpp)
    if(arg_TOP)
      file(GLOB found CONFIGURE_DEPENDS ${dir}/${pattern})
    else()
      file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/${pattern})
    endif()
    list(APPEND files ${found})
  endforeach()
  foreach(name ${arg_EXCLUDE})
    list(REMOVE_ITEM files ${dir}/${name})
  endforeach()
  list(SORT files)
  set(sources ${files})
  list(FILTER sources INCLUDE REGEX "\\.(c|cpp)$")
  if(NOT sources)
    message(FATAL_ERROR "${target}: no sources in ${dir}")
  endif()

  add_library(${target} STATIC ${files})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/${arg_INCLUDE})
  target_compile_options(${target} PRIVATE ${FLINDOR_WARNINGS})
  set(engine_targets ${arg_ENGINE})
  list(TRANSFORM engine_targets PREPEND engine_)
  target_link_libraries(${target} PUBLIC ${arg_DEPENDS} ${engine_targets} ${arg_LIBRARIES})
  # The include check runs before the layer compiles.
  add_dependencies(${target} flindor_layers)

  set_property(GLOBAL APPEND PROPERTY FLINDOR_GAME_FOLDERS ${dir})
  set_property(GLOBAL APPEND PROPERTY FLINDOR_GAME_INCLUDE_ROOTS ${PROJECT_SOURCE_DIR}/${arg_INCLUDE})
  flindor_game_register(${target} ${arg_NAMESPACE} "${arg_DEPENDS}" "${arg_ENGINE}" "${files}")
endfunction()

function(flindor_game_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FOLDER" "SOURCES;DEPENDS;ENGINE")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_FOLDER OR NOT arg_SOURCES)
    message(FATAL_ERROR "flindor_game_program(${target} FOLDER <folder> SOURCES <name>... ...): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  flindor_game_check_depends(${target} "${arg_DEPENDS}" "${arg_ENGINE}")
  set(files ${arg_SOURCES})
  list(TRANSFORM files PREPEND ${PROJECT_SOURCE_DIR}/${arg_FOLDER}/)
  add_executable(${target} ${files})
  target_compile_options(${target} PRIVATE ${FLINDOR_WARNINGS})
  set(engine_targets ${arg_ENGINE})
  list(TRANSFORM engine_targets PREPEND engine_)
  target_link_libraries(${target} PRIVATE ${arg_DEPENDS} ${engine_targets})
  add_dependencies(${target} flindor_layers)
  flindor_game_register(${target} global "${arg_DEPENDS}" "${arg_ENGINE}" "${files}")
endfunction()

function(flindor_game_finish)
  get_property(game_layers GLOBAL PROPERTY FLINDOR_GAME_LAYERS)
  get_property(claimed GLOBAL PROPERTY FLINDOR_GAME_FILES)
  get_property(folders GLOBAL PROPERTY FLINDOR_GAME_FOLDERS)
  get_property(game_roots GLOBAL PROPERTY FLINDOR_GAME_INCLUDE_ROOTS)

  # Every file in the layers' folders belongs to a layer or a program: a new
  # folder (another part) reconfigures the build and must be declared.
  set(unclaimed)
  foreach(dir ${folders})
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${dir}/*)
    list(FILTER files INCLUDE REGEX "\\.(h|hpp|inl|c|cpp)$")
    if(files AND claimed)
      list(REMOVE_ITEM files ${claimed})
    endif()
    list(APPEND unclaimed ${files})
  endforeach()
  if(unclaimed)
    list(REMOVE_DUPLICATES unclaimed)
    string(REPLACE ";" "\n  " listed "${unclaimed}")
    message(FATAL_ERROR "Files of the game that no layer takes:\n  ${listed}\n"
      "Declare their folder in source/CMakeLists.txt with flindor_game_layer(flindor_<part> FOLDER <folder> DEPENDS <the layers it uses>)")
  endif()

  # The manifest of the check: the engine's layers, then the game's above them.
  get_property(engine_layers GLOBAL PROPERTY FLINDOR_ENGINE_LAYERS)
  set(FLINDOR_LAYERS ${engine_layers} ${game_layers})
  list(REMOVE_DUPLICATES game_roots)
  set(FLINDOR_LAYER_BASE ${PROJECT_SOURCE_DIR})
  set(FLINDOR_LAYER_ROOTS ${PROJECT_SOURCE_DIR}/engine/include ${PROJECT_SOURCE_DIR}/engine/source ${game_roots})
  set(FLINDOR_LAYER_SUBJECT game)
  set(FLINDOR_LAYER_DECLARED_IN "source/CMakeLists.txt (the engine's layers in engine/CMakeLists.txt)")
  flindor_layers_manifest_and_check(source flindor_layers "Checking the includes of the game's layers"
    HEAD BASE ROOTS SUBJECT DECLARED_IN PER_LAYER DEPENDS FILES FOLDER TARGET)
  set_property(GLOBAL PROPERTY FLINDOR_GAME_LAYERS_MANIFEST ${FLINDOR_LAYERS_MANIFEST})
endfunction()
