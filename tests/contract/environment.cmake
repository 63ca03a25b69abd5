# Read by ctest after the discovered contract tests: the headless kit's, and the kit tests'
# environment, SDL's headless driver on each render path, and the labels
# and time limit (set here: a list passed through gtest_discover_tests'
# PROPERTIES arrives split, "contract" taken for a property's name).
if(contract_tests_lean)
  set_tests_properties(${contract_tests_lean} PROPERTIES
    LABELS "kit;contract" TIMEOUT 120
    ENVIRONMENT "SDL_VIDEODRIVER=dummy;PRACTICE_RENDER_PATH=lean")
endif()
if(contract_tests_accelerated)
  set_tests_properties(${contract_tests_accelerated} PROPERTIES
    LABELS "kit;contract" TIMEOUT 120
    ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_RENDER_DRIVER=software;PRACTICE_RENDER_PATH=accelerated")
endif()
if(contract_tests_headless)
  set_tests_properties(${contract_tests_headless} PROPERTIES LABELS "kit;contract" TIMEOUT 120)
endif()
