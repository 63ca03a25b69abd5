# Read by ctest after the discovered kit tests: each runs on SDL's headless
# video driver, once on each render path. The accelerated path there is SDL's
# software renderer presenting whole frames (the dummy driver has no GPU).
if(kit_tests_lean)
  set_tests_properties(${kit_tests_lean} PROPERTIES
    ENVIRONMENT "SDL_VIDEODRIVER=dummy;PRACTICE_RENDER_PATH=lean")
endif()
if(kit_tests_accelerated)
  set_tests_properties(${kit_tests_accelerated} PROPERTIES
    ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_RENDER_DRIVER=software;PRACTICE_RENDER_PATH=accelerated")
endif()
