# Read by ctest after the discovered contract tests of the headless kit:
# their labels and time limit (set here: a list passed through
# gtest_discover_tests' PROPERTIES arrives split, "contract" taken for a
# property's name).
if(contract_tests_headless)
  set_tests_properties(${contract_tests_headless} PROPERTIES LABELS "kit;contract" TIMEOUT 120)
endif()
