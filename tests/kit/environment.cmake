# Read by ctest after the discovered SDL kit tests: each runs on SDL's headless
# video driver, once on each render path. Both paths draw with the kit's
# compositor into its canvas. The lean path copies the canvas into the
# window's surface; the accelerated one uploads it into a texture that SDL's
# software renderer (the dummy driver has no GPU) copies into the window,
# presenting whole frames.
if(kit_sdl_tests_lean)
  set_tests_properties(${kit_sdl_tests_lean} PROPERTIES
    ENVIRONMENT "SDL_VIDEODRIVER=dummy;PRACTICE_RENDER_PATH=lean")
endif()
if(kit_sdl_tests_accelerated)
  set_tests_properties(${kit_sdl_tests_accelerated} PROPERTIES
    ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_RENDER_DRIVER=software;PRACTICE_RENDER_PATH=accelerated")
endif()
