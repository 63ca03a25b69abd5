# Read by ctest after the discovered kit tests: each runs on SDL's headless
# video driver with the software renderer.
if(kit_tests_TESTS)
  set_tests_properties(${kit_tests_TESTS} PROPERTIES
    ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_RENDER_DRIVER=software")
endif()
