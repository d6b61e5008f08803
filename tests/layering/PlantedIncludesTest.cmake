# The layering check (cmake/CheckLayers.cmake) over small trees of three
# layers, low <- mid <- top, and a layer side beside mid (it links low):
# a clean tree passes, and each planted include that does not point down is
# refused with its file, line and namespace. Then the same with a game above
# that engine, as the game's layers are checked: parts with libraries of
# their own (flindor_*), a component with an include folder of its own, and
# the application at the root of the game's folder.
#
#   cmake -DCHECKER=<CheckLayers.cmake> -DWORK_DIR=<scratch folder> -P PlantedIncludesTest.cmake

if(NOT CHECKER OR NOT WORK_DIR)
  message(FATAL_ERROR "Usage: cmake -DCHECKER=<file> -DWORK_DIR=<folder> -P ${CMAKE_CURRENT_LIST_FILE}")
endif()

set(failures)

# write_tree(<root>): the clean tree. Every include points down or stays in
# its layer; <top/missing.h> names no file of the tree (a system header with
# a namespace's name, as <net/if.h>) and a commented include is no include.
function(write_tree root)
  file(REMOVE_RECURSE ${root})
  file(WRITE ${root}/include/low/Low.h "#pragma once\nstruct Low {};\n")
  file(WRITE ${root}/source/low/Low.cpp "#include <low/Low.h>\n#include <top/missing.h>\n// #include <top/Top.h>\n")
  file(WRITE ${root}/include/mid/Mid.h "#pragma once\n#include <low/Low.h>\n")
  file(WRITE ${root}/source/mid/Mid.cpp "#include <mid/Mid.h>\n#include \"Private.h\"\n")
  file(WRITE ${root}/source/mid/Private.h "#pragma once\n")
  file(WRITE ${root}/include/side/Side.h "#pragma once\n#include <low/Low.h>\n")
  file(WRITE ${root}/source/side/Side.cpp "#include <side/Side.h>\n")
  file(WRITE ${root}/include/top/Top.h "#pragma once\n#include <mid/Mid.h>\n")
  # top reaches low through mid.
  file(WRITE ${root}/source/top/Top.cpp "#include <top/Top.h>\n  #  include <low/Low.h>\n")
endfunction()

# write_manifest(<root> <extra layer declarations>)
function(write_manifest root extra)
  set(text "set(FLINDOR_LAYER_BASE \"${root}\")\nset(FLINDOR_LAYER_ROOTS \"${root}/include;${root}/source\")\n")
  string(APPEND text "set(FLINDOR_LAYERS \"low;mid;side;top\")\n")
  string(APPEND text "set(FLINDOR_LAYER_mid_DEPENDS low)\nset(FLINDOR_LAYER_side_DEPENDS low)\nset(FLINDOR_LAYER_top_DEPENDS \"mid;side\")\n")
  foreach(layer low mid side top)
    file(GLOB_RECURSE files ${root}/include/${layer}/* ${root}/source/${layer}/*)
    string(APPEND text "set(FLINDOR_LAYER_${layer}_FILES \"${files}\")\n")
  endforeach()
  string(APPEND text "${extra}")
  file(WRITE ${root}/manifest.cmake "${text}")
endfunction()

# write_game_tree(<root>): the clean engine tree and a game above it:
# physics (on low) <- draw (on physics and mid) <- the application (on
# draw, the rating component and top), and the rating component (on low)
# in a folder of its own that is its include folder.
function(write_game_tree root)
  write_tree(${root})
  file(WRITE ${root}/game/physics/World.h "#pragma once\n#include <low/Low.h>\n")
  file(WRITE ${root}/game/physics/World.cpp "#include \"physics/World.h\"\n")
  file(WRITE ${root}/game/draw/Drawer.h "#pragma once\n#include \"physics/World.h\"\n#include <mid/Mid.h>\n")
  file(WRITE ${root}/game/draw/Drawer.cpp "#include \"draw/Drawer.h\"\n")
  file(WRITE ${root}/rate/Rate.h "#pragma once\n#include <low/Low.h>\n")
  file(WRITE ${root}/rate/Rate.cpp "#include \"Rate.h\"\n")
  file(WRITE ${root}/game/App.h "#pragma once\n#include \"draw/Drawer.h\"\n#include \"Rate.h\"\n")
  file(WRITE ${root}/game/App.cpp "#include \"App.h\"\n#include <top/Top.h>\n#include <physics/World.h>\n")
endfunction()

# write_game_manifest(<root> <extra layer declarations>): the engine's layers
# and the game's, named by their libraries as the game's build names them.
function(write_game_manifest root extra)
  write_manifest(${root} "")
  file(READ ${root}/manifest.cmake text)
  string(APPEND text "set(FLINDOR_LAYER_ROOTS \"${root}/include;${root}/source;${root}/game;${root}/rate\")\n")
  string(APPEND text "set(FLINDOR_LAYER_SUBJECT game)\nset(FLINDOR_LAYER_DECLARED_IN source/CMakeLists.txt)\n")
  string(APPEND text "list(APPEND FLINDOR_LAYERS flindor_physics flindor_draw flindor_rate flindor_app)\n")
  foreach(entry "flindor_physics|low|physics|game/physics/*" "flindor_draw|flindor_physics,mid|draw|game/draw/*"
      "flindor_rate|low|global|rate/*" "flindor_app|flindor_draw,flindor_rate,top|global|game/App.*")
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 layer)
    list(GET fields 1 depends)
    string(REPLACE "," ";" depends "${depends}")
    list(GET fields 2 namespace)
    list(GET fields 3 pattern)
    file(GLOB files ${root}/${pattern})
    string(APPEND text "set(FLINDOR_LAYER_${layer}_DEPENDS \"${depends}\")\nset(FLINDOR_LAYER_${layer}_FILES \"${files}\")\n")
    string(APPEND text "set(FLINDOR_LAYER_${layer}_FOLDER ${namespace})\nset(FLINDOR_LAYER_${layer}_TARGET ${layer})\n")
  endforeach()
  string(APPEND text "${extra}")
  file(WRITE ${root}/manifest.cmake "${text}")
endfunction()

# check_case(<name> <file to plant into, or ""> <line to append> <extra manifest> <expected output regex, or "" for a pass>)
# over the engine's tree, or over the game's when `tree` is "game".
function(check_case name file line extra expected)
  set(root ${WORK_DIR}/${name})
  if(tree STREQUAL "game")
    write_game_tree(${root})
  else()
    write_tree(${root})
  endif()
  if(file)
    file(APPEND ${root}/${file} "${line}\n")
  endif()
  if(tree STREQUAL "game")
    write_game_manifest(${root} "${extra}")
  else()
    write_manifest(${root} "${extra}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DMANIFEST=${root}/manifest.cmake -DSTAMP=${root}/stamp -P ${CHECKER}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(out "${out}${err}")
  # The message may be wrapped: judge it on one line.
  string(REGEX REPLACE "[ \n]+" " " flat "${out}")
  if(expected STREQUAL "")
    if(NOT result EQUAL 0 OR NOT EXISTS ${root}/stamp)
      set(failures "${failures}\n${name}: the clean tree was refused:\n${out}" PARENT_SCOPE)
    endif()
  elseif(result EQUAL 0)
    set(failures "${failures}\n${name}: passed, expected a refusal matching ${expected}" PARENT_SCOPE)
  elseif(NOT flat MATCHES "${expected}")
    set(failures "${failures}\n${name}: refused, but the message does not match ${expected}:\n${out}" PARENT_SCOPE)
  elseif(EXISTS ${root}/stamp)
    set(failures "${failures}\n${name}: refused, but the stamp was written" PARENT_SCOPE)
  endif()
endfunction()

check_case(clean "" "" "" "")
check_case(upward source/low/Low.cpp "#include <mid/Mid.h>" ""
  "source/low/Low.cpp:4: #include <mid/Mid.h> is of namespace mid \\(engine_mid\\), which engine_low does not depend on \\(it may include no other layer of the engine\\)")
check_case(upward_two_layers include/low/Low.h "#include <top/Top.h>" ""
  "include/low/Low.h:3: #include <top/Top.h> is of namespace top \\(engine_top\\), which engine_low does not depend on")
check_case(sideways source/side/Side.cpp "#include <mid/Mid.h>" ""
  "source/side/Side.cpp:2: #include <mid/Mid.h> is of namespace mid \\(engine_mid\\), which engine_side does not depend on \\(it may include low\\)")
check_case(quoted_relative include/mid/Mid.h "#include \"../top/Top.h\"" ""
  "include/mid/Mid.h:3: #include \"../top/Top.h\" is of namespace top \\(engine_top\\), which engine_mid does not depend on")
check_case(private_header source/low/Low.cpp "#include <mid/Private.h>" ""
  "source/low/Low.cpp:4: #include <mid/Private.h> is of namespace mid")
check_case(folder_named_layer source/low/Low.cpp "#include <mid/Mid.h>" "set(FLINDOR_LAYER_mid_FOLDER gr)\n"
  "#include <mid/Mid.h> is of namespace gr \\(engine_mid\\)")
check_case(undeclared_dependency "" "" "set(FLINDOR_LAYER_low_DEPENDS top)\n"
  "layer low depends on top, which is not declared before it")

set(tree game)
check_case(game_clean "" "" "" "")
check_case(game_part_upward game/physics/World.cpp "#include \"draw/Drawer.h\"" ""
  "The game's layering is broken \\(1 include\\(s\\)\\).* game/physics/World.cpp:2: #include \"draw/Drawer.h\" is of namespace draw \\(flindor_draw\\), which flindor_physics does not depend on \\(it may include low\\).* declare the dependency in source/CMakeLists.txt")
check_case(game_part_includes_application game/draw/Drawer.cpp "#include \"App.h\"" ""
  "game/draw/Drawer.cpp:2: #include \"App.h\" is of namespace global \\(flindor_app\\), which flindor_draw does not depend on \\(it may include flindor_physics, low, mid\\)")
check_case(game_part_includes_component game/physics/World.h "#include \"Rate.h\"" ""
  "game/physics/World.h:3: #include \"Rate.h\" is of namespace global \\(flindor_rate\\), which flindor_physics does not depend on")
check_case(engine_includes_game source/top/Top.cpp "#include <physics/World.h>" ""
  "source/top/Top.cpp:3: #include <physics/World.h> is of namespace physics \\(flindor_physics\\), which engine_top does not depend on")
check_case(engine_includes_application include/low/Low.h "#include \"App.h\"" ""
  "include/low/Low.h:3: #include \"App.h\" is of namespace global \\(flindor_app\\), which engine_low does not depend on \\(it may include no other layer of the game\\)")

if(failures)
  message(FATAL_ERROR "The layering check misjudged:${failures}")
endif()
message(STATUS "The layering check refused every planted include and passed the clean tree")
