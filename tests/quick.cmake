# Read by ctest after a folder's discovered tests (TEST_INCLUDE_FILES): the
# suites of the fast loop (tools/quick-test.sh, ctest -L quick) get the label
# quick beside their own. Set here: a list passed through
# gtest_discover_tests' PROPERTIES arrives split.
foreach(entry "core_tests|unit" "unit_tests|unit" "kit_tests|kit")
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 suite)
  list(GET fields 1 label)
  if(${suite}_TESTS)
    set_tests_properties(${${suite}_TESTS} PROPERTIES LABELS "${label};quick")
  endif()
endforeach()
