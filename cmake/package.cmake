# What cpack's presets read in place of CPackConfig.cmake: the build's own,
# once it is configured, so that a build never configured is told in one
# line what to run rather than that CPack lacks a project name. cpack works
# in the preset's build folder when that exists, and in the source folder
# otherwise.
file(REAL_PATH . build)
if(NOT EXISTS ${build}/CPackConfig.cmake)
  set(preset $ENV{DECRUSH_BUILD_PRESET})
  message(FATAL_ERROR "Not configured yet: cmake --preset ${preset}, then build, then package.")
endif()
include(${build}/CPackConfig.cmake)
