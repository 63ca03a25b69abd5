# Read by ctest after the discovered contract tests of the headless kit:
# their labels (quick: the fast loop's, tools/quick-test.sh) and time limit (set here: a list passed through
# gtest_discover_tests' PROPERTIES arrives split, "contract" taken for a
# property's name).
if(contract_tests_headless)
  set_tests_properties(${contract_tests_headless} PROPERTIES LABELS "contract;quick" TIMEOUT 120)
endif()
