# The layering check (cmake/CheckLayers.cmake) over the engine's layers as
# configured: a file planted into one layer with one include is refused when
# the include reaches a layer that is not below it (the platform services
# beside each other, the web view and the video above everything that does
# not use them), and passes when it points down.
#
#   cmake -DCHECKER=<CheckLayers.cmake> -DMANIFEST=<engine/layers.cmake> -DWORK_DIR=<scratch folder> -P EngineLayersTest.cmake

if(NOT CHECKER OR NOT MANIFEST OR NOT WORK_DIR)
  message(FATAL_ERROR "Usage: cmake -DCHECKER=<file> -DMANIFEST=<file> -DWORK_DIR=<folder> -P ${CMAKE_CURRENT_LIST_FILE}")
endif()

set(failures)

# check_case(<name> <layer> <included header> <expected output regex, or "" for a pass>)
function(check_case name layer header expected)
  set(root ${WORK_DIR}/${name})
  file(REMOVE_RECURSE ${root})
  file(WRITE ${root}/Planted.cpp "#include <${header}>\n")
  file(WRITE ${root}/manifest.cmake
    "include(\"${MANIFEST}\")\n"
    "if(NOT \"${layer}\" IN_LIST FLINDOR_LAYERS)\n"
    "  message(FATAL_ERROR \"the engine has no layer ${layer}\")\n"
    "endif()\n"
    "list(APPEND FLINDOR_LAYER_${layer}_FILES \"${root}/Planted.cpp\")\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DMANIFEST=${root}/manifest.cmake -DSTAMP=${root}/stamp -P ${CHECKER}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(out "${out}${err}")
  # The message may be wrapped: judge it on one line.
  string(REGEX REPLACE "[ \n]+" " " flat "${out}")
  if(expected STREQUAL "")
    if(NOT result EQUAL 0 OR NOT EXISTS ${root}/stamp)
      set(failures "${failures}\n${name}: engine_${layer} including <${header}> was refused:\n${out}" PARENT_SCOPE)
    endif()
  elseif(result EQUAL 0)
    set(failures "${failures}\n${name}: engine_${layer} including <${header}> passed, expected a refusal matching ${expected}" PARENT_SCOPE)
  elseif(NOT flat MATCHES "${expected}")
    set(failures "${failures}\n${name}: refused, but the message does not match ${expected}:\n${out}" PARENT_SCOPE)
  endif()
endfunction()

# refused(<name> <layer> <header> <layer of the header>)
function(refused name layer header owner)
  check_case(${name} ${layer} ${header}
    "Planted.cpp:1: #include <${header}> is of namespace pf \\(engine_${owner}\\), which engine_${layer} does not depend on")
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

# The core services reach none of the others.
refused(core_web_view pf pf/WebView.h pf_webview)
refused(core_video pf pf/VideoPlayer.h pf_video)
refused(core_notifications pf pf/LocalNotifications.h pf_notifications)
refused(core_store pf pf/Store.h pf_store)
refused(core_game_center pf pf/GameCenterService.h pf_gamecenter)
# The services stand beside each other.
refused(store_web_view pf_store pf/WebView.h pf_webview)
refused(web_view_video pf_webview pf/VideoPlayer.h pf_video)
refused(video_notifications pf_video pf/detail/NotificationRelay.h pf_notifications)
refused(game_center_store pf_gamecenter pf/detail/StoreLedger.h pf_store)
# The layers above use the core (and the host its notifications), never the web view or the video.
refused(resources_web_view game pf/WebView.h pf_webview)
refused(resources_video game pf/VideoPlayer.h pf_video)
refused(analytics_notifications tally pf/LocalNotifications.h pf_notifications)
refused(host_web_view framework pf/WebView.h pf_webview)
refused(host_store framework pf/Commerce.h pf_store)

# What points down passes.
check_case(web_view_launcher pf_webview pf/Launcher.h "")
check_case(resources_launcher game pf/Launcher.h "")
check_case(host_notifications framework pf/ReceivedNotifications.h "")
check_case(analytics_device tally pf/DeviceInfo.h "")

if(failures)
  message(FATAL_ERROR "The layering check misjudged the engine's layers:${failures}")
endif()
message(STATUS "The engine's layers refused every planted upward or sideways include and passed those pointing down")
