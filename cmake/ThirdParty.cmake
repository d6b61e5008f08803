# Source dependencies, unpacked and patched by scripts/setup-deps into
# ${DEPS_DIR}/src and built here as static libraries:
#
#   lua51      Lua 5.1.5, compiled as C++, lua_Number is float.
#              C++ code includes <lua.h>, <lauxlib.h> and <lualib.h> directly,
#              never through lua.hpp or inside extern "C": the library has C++
#              linkage, and Lua errors unwind through C++ frames as exceptions.
#              lua.h itself checks sizeof(lua_Number) == 4 for every user.
#   lua_float  the standalone interpreter (lua.c) over lua51, for tests.
#   box2d      Box2D 2.4.1 with our settings (linear slop 0.05, linear sleep
#              tolerance 0.1, b2_maxTranslation/b2_maxTranslationSquared as
#              run-time variables). Its patched headers come first on the path.
#   lzma_sdk   the 7z decoder of the LZMA SDK 9.22 (C). Its Types.h declares
#              `Bool`, which clashes with X11 headers, so its include folder
#              LZMA_SDK_INCLUDE_DIR is not public: only engine sources named
#              *_lzma.cpp (the one wrapper, engine/CMakeLists.txt) and the
#              smoke test (tests/CMakeLists.txt) get it. engine_io links it.
#
# Third-party code is compiled without our warnings (-w).

set(LUA_SRC_DIR ${DEPS_DIR}/src/lua-5.1.5)
set(BOX2D_SRC_DIR ${DEPS_DIR}/src/box2d-2.4.1)
set(LZMA_SRC_DIR ${DEPS_DIR}/src/lzma-9.22)

foreach(dir ${LUA_SRC_DIR}/src ${BOX2D_SRC_DIR}/src ${LZMA_SRC_DIR}/C ${DEPS_DIR}/.stamp)
  if(NOT EXISTS ${dir})
    message(FATAL_ERROR
      "Source dependency missing: ${dir}\n"
      "Run scripts/setup (as root) to fetch, unpack and patch Lua, Box2D and the LZMA SDK into ${DEPS_DIR}.")
  endif()
endforeach()
# Reconfigure when the patch set changes (the stamp names it).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${DEPS_DIR}/.stamp)

# --- Lua 5.1.5 -----------------------------------------------------------------
set(LUA_LIB_FILES
  lapi lcode ldebug ldo ldump lfunc lgc llex lmem lobject lopcodes lparser
  lstate lstring ltable ltm lundump lvm lzio
  lauxlib lbaselib ldblib liolib lmathlib loslib ltablib lstrlib loadlib linit)
list(TRANSFORM LUA_LIB_FILES PREPEND ${LUA_SRC_DIR}/src/)
list(TRANSFORM LUA_LIB_FILES APPEND .c)
set_source_files_properties(${LUA_LIB_FILES} ${LUA_SRC_DIR}/src/lua.c
  PROPERTIES LANGUAGE CXX)

add_library(lua51 STATIC ${LUA_LIB_FILES})
target_include_directories(lua51 BEFORE PUBLIC ${LUA_SRC_DIR}/src)
target_compile_definitions(lua51 PRIVATE LUA_USE_POSIX)
target_compile_options(lua51 PRIVATE -w)
target_link_libraries(lua51 PUBLIC m)

add_executable(lua_float ${LUA_SRC_DIR}/src/lua.c)
target_compile_definitions(lua_float PRIVATE LUA_USE_POSIX)
target_compile_options(lua_float PRIVATE -w)
target_link_libraries(lua_float PRIVATE lua51)

# --- Box2D 2.4.1 ---------------------------------------------------------------
file(GLOB_RECURSE BOX2D_FILES CONFIGURE_DEPENDS ${BOX2D_SRC_DIR}/src/*.cpp)
add_library(box2d STATIC ${BOX2D_FILES})
target_include_directories(box2d BEFORE PUBLIC ${BOX2D_SRC_DIR}/include)
target_include_directories(box2d PRIVATE ${BOX2D_SRC_DIR}/src)
target_compile_options(box2d PRIVATE -w)

# --- LZMA SDK 9.22: 7z decoder -------------------------------------------------
set(LZMA_SDK_INCLUDE_DIR ${LZMA_SRC_DIR}/C CACHE INTERNAL "LZMA SDK headers (include privately)")
set(LZMA_FILES
  7zAlloc 7zBuf 7zCrc 7zCrcOpt 7zDec 7zFile 7zIn 7zStream
  Bcj2 Bra Bra86 CpuArch Lzma2Dec LzmaDec)
list(TRANSFORM LZMA_FILES PREPEND ${LZMA_SDK_INCLUDE_DIR}/)
list(TRANSFORM LZMA_FILES APPEND .c)
add_library(lzma_sdk STATIC ${LZMA_FILES})
target_include_directories(lzma_sdk PRIVATE ${LZMA_SDK_INCLUDE_DIR})
target_compile_options(lzma_sdk PRIVATE -w)
