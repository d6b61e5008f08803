# The libraries the engine uses, one imported target each, so that every
# engine namespace links just what it uses (engine/CMakeLists.txt). System
# libraries come from Debian packages through pkg-config as flindor::<name>;
# Lua, Box2D and the LZMA SDK are built from patched sources
# (cmake/ThirdParty.cmake, sources unpacked by scripts/setup-deps).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# flindor_system_dep(<name> <pkg-config module>): the target flindor::<name>.
function(flindor_system_dep name module)
  pkg_check_modules(FLINDOR_PC_${name} REQUIRED IMPORTED_TARGET GLOBAL ${module})
  add_library(flindor::${name} ALIAS PkgConfig::FLINDOR_PC_${name})
endfunction()

flindor_system_dep(sdl2 sdl2)
flindor_system_dep(egl egl)
flindor_system_dep(glesv1 glesv1_cm)
flindor_system_dep(glesv2 glesv2)
flindor_system_dep(openal openal)
flindor_system_dep(png libpng)
flindor_system_dep(jpeg libjpeg)
flindor_system_dep(zlib zlib)
flindor_system_dep(minizip minizip)
flindor_system_dep(mpg123 libmpg123)
flindor_system_dep(cjson libcjson)
flindor_system_dep(crypto libcrypto)
flindor_system_dep(curl libcurl)
flindor_system_dep(freetype freetype2)
flindor_system_dep(fontconfig fontconfig)
flindor_system_dep(gstreamer "gstreamer-1.0;gstreamer-app-1.0;gstreamer-video-1.0")
flindor_system_dep(wpe "wpe-webkit-1.1;wpebackend-fdo-1.0;wayland-server")

include(${CMAKE_CURRENT_LIST_DIR}/ThirdParty.cmake)
