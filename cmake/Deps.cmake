# Every library the engine uses, gathered into one INTERFACE target that the
# engine links PUBLIC. System libraries come from Debian packages through
# pkg-config; Lua, Box2D and the LZMA SDK are built from patched sources
# (cmake/ThirdParty.cmake, sources unpacked by scripts/setup-deps).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(SYSDEPS REQUIRED IMPORTED_TARGET
  sdl2 egl glesv1_cm glesv2 openal libpng libjpeg zlib minizip libmpg123
  libcjson libcrypto libcurl freetype2 fontconfig
  gstreamer-1.0 gstreamer-app-1.0 gstreamer-video-1.0)

add_library(flindor_deps INTERFACE)
target_link_libraries(flindor_deps INTERFACE PkgConfig::SYSDEPS Threads::Threads ${CMAKE_DL_LIBS})

include(${CMAKE_CURRENT_LIST_DIR}/ThirdParty.cmake)
