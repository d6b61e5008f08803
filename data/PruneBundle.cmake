# Removes from the bundle's folders of scripts, shaders and generated data
# every file that the build did not make (a script or shader whose source was
# removed or renamed, a sound or sheet that is no longer generated).
# Called with -DBUNDLE_DIR=... -DBUNDLE_LIST=<file of paths>.
cmake_minimum_required(VERSION 3.25)
file(STRINGS ${BUNDLE_LIST} expected)
foreach(folder scripts shaders sheets fonts texts sounds music)
  file(GLOB_RECURSE present ${BUNDLE_DIR}/data_ipad/${folder}/*)
  foreach(path ${present})
    if(NOT path IN_LIST expected)
      message(STATUS "Removing ${path} from the bundle: its source is gone")
      file(REMOVE ${path})
    endif()
  endforeach()
endforeach()
