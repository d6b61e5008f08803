# The engine's layers: one static library per namespace, engine_<namespace>,
# built from engine/source/<namespace> (recursively, so platform subfolders
# come along) with engine/include as its public include folder. A layer links
# only the layers it declares, and those must be declared before it; the
# include check (cmake/CheckLayers.cmake) refuses, when the build is
# configured and again before the engine is compiled, any include of a file
# of a layer that is not below.
#
# flindor_engine_namespace(<name>
#   [FOLDER <folder>]        namespace folder under engine/include and
#                            engine/source (default <name>)
#   [FILES <glob>...]        only the files of the folder matching these
#                            names: a layer holding part of a namespace; the
#                            rest of the folder goes to a later layer of it
#   [DEPENDS <layer>...]     the layers it links directly
#   [LIBRARIES <target>...]) third-party libraries (PUBLIC)
#
# flindor_engine_finish(): the umbrella target `engine` linking every layer,
# and the include check.

set(FLINDOR_ENGINE_DIR ${PROJECT_SOURCE_DIR}/engine)
include(${CMAKE_CURRENT_LIST_DIR}/CheckLayers.cmake)

function(flindor_engine_namespace name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FOLDER" "FILES;DEPENDS;LIBRARIES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "flindor_engine_namespace(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_FOLDER)
    set(arg_FOLDER ${name})
  endif()
  get_property(layers GLOBAL PROPERTY FLINDOR_ENGINE_LAYERS)
  if(name IN_LIST layers)
    message(FATAL_ERROR "engine_${name} is declared twice")
  endif()
  foreach(dep ${arg_DEPENDS})
    if(NOT dep IN_LIST layers)
      message(FATAL_ERROR "engine_${name} depends on ${dep}, which is not declared before it: a layer links only the layers below it")
    endif()
  endforeach()

  set(patterns *.h *.hpp *.inl *.c *.cpp)
  if(arg_FILES)
    set(patterns ${arg_FILES})
  endif()
  set(files)
  foreach(dir ${FLINDOR_ENGINE_DIR}/include/${arg_FOLDER} ${FLINDOR_ENGINE_DIR}/source/${arg_FOLDER})
    foreach(pattern ${patterns})
      file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/${pattern})
      list(APPEND files ${found})
    endforeach()
  endforeach()
  list(FILTER files INCLUDE REGEX "\\.(h|hpp|inl|c|cpp)$")
  # Files of an earlier layer of the same folder stay with it.
  get_property(claimed GLOBAL PROPERTY FLINDOR_ENGINE_FILES)
  if(files AND claimed)
    list(REMOVE_ITEM files ${claimed})
  endif()
  list(REMOVE_DUPLICATES files)
  list(SORT files)
  set(sources ${files})
  list(FILTER sources INCLUDE REGEX "\\.(c|cpp)$")
  if(NOT sources)
    message(FATAL_ERROR "engine_${name}: no sources under ${FLINDOR_ENGINE_DIR}/source/${arg_FOLDER}")
  endif()

  add_library(engine_${name} STATIC ${files})
  target_include_directories(engine_${name} PUBLIC ${FLINDOR_ENGINE_DIR}/include)
  target_compile_options(engine_${name} PRIVATE ${FLINDOR_WARNINGS})
  set(deps ${arg_DEPENDS})
  list(TRANSFORM deps PREPEND engine_)
  target_link_libraries(engine_${name} PUBLIC ${deps} ${arg_LIBRARIES})
  # The LZMA SDK's headers declare `Bool`, which clashes with other headers:
  # only the 7z back-end (sources named *_lzma.cpp) sees them.
  set(lzma_users ${sources})
  list(FILTER lzma_users INCLUDE REGEX "_lzma\\.cpp$")
  if(lzma_users)
    set_property(SOURCE ${lzma_users} APPEND PROPERTY INCLUDE_DIRECTORIES ${LZMA_SDK_INCLUDE_DIR})
  endif()
  # The include check runs before the layer compiles.
  add_dependencies(engine_${name} engine_layers)

  set_property(GLOBAL APPEND PROPERTY FLINDOR_ENGINE_LAYERS ${name})
  set_property(GLOBAL APPEND PROPERTY FLINDOR_ENGINE_FILES ${files})
  set_property(GLOBAL PROPERTY FLINDOR_LAYER_${name}_DEPENDS ${arg_DEPENDS})
  set_property(GLOBAL PROPERTY FLINDOR_LAYER_${name}_FILES ${files})
  set_property(GLOBAL PROPERTY FLINDOR_LAYER_${name}_FOLDER ${arg_FOLDER})
endfunction()

function(flindor_engine_finish)
  get_property(layers GLOBAL PROPERTY FLINDOR_ENGINE_LAYERS)
  set(targets ${layers})
  list(TRANSFORM targets PREPEND engine_)
  add_library(engine INTERFACE)
  target_link_libraries(engine INTERFACE ${targets})

  # Every namespace folder and every file in it belongs to a layer: a folder
  # that appears (another namespace) reconfigures the build and must be declared.
  set(folders)
  set(claimed)
  foreach(layer ${layers})
    get_property(folder GLOBAL PROPERTY FLINDOR_LAYER_${layer}_FOLDER)
    get_property(files GLOBAL PROPERTY FLINDOR_LAYER_${layer}_FILES)
    list(APPEND folders ${folder})
    list(APPEND claimed ${files})
  endforeach()
  file(GLOB namespace_dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS
    ${FLINDOR_ENGINE_DIR}/include/* ${FLINDOR_ENGINE_DIR}/source/*)
  foreach(dir ${namespace_dirs})
    get_filename_component(folder ${dir} NAME)
    if(IS_DIRECTORY ${dir} AND NOT folder IN_LIST folders)
      message(FATAL_ERROR "${dir} belongs to no layer of the engine: declare it in engine/CMakeLists.txt "
        "with flindor_engine_namespace(${folder} DEPENDS <the layers it uses>)")
    endif()
  endforeach()
  foreach(folder ${folders})
    file(GLOB_RECURSE files ${FLINDOR_ENGINE_DIR}/include/${folder}/* ${FLINDOR_ENGINE_DIR}/source/${folder}/*)
    list(FILTER files INCLUDE REGEX "\\.(h|hpp|inl|c|cpp)$")
    if(files AND claimed)
      list(REMOVE_ITEM files ${claimed})
    endif()
    if(files)
      string(REPLACE ";" "\n  " listed "${files}")
      message(FATAL_ERROR "Files of ${folder} that no layer takes:\n  ${listed}")
    endif()
  endforeach()

  # The manifest of the layers for the check, written when its content changes.
  set(FLINDOR_LAYER_BASE ${PROJECT_SOURCE_DIR})
  set(FLINDOR_LAYER_ROOTS ${FLINDOR_ENGINE_DIR}/include ${FLINDOR_ENGINE_DIR}/source)
  set(FLINDOR_LAYERS ${layers})
  flindor_layers_manifest_and_check(engine engine_layers "Checking the includes of the engine's layers"
    HEAD BASE ROOTS PER_LAYER DEPENDS FILES FOLDER)
  set_property(GLOBAL PROPERTY FLINDOR_ENGINE_LAYERS_MANIFEST ${FLINDOR_LAYERS_MANIFEST})
endfunction()
