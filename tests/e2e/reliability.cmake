# Reliability tests of the real programs (tests/e2e/reliability/, a file a
# subject): damaged and odd pictures, signals and other endings, losing the
# focus, repaints while paused, standard streams, X servers of their own, no
# display. Included from tests/e2e/CMakeLists.txt after the e2e driver and
# fixture are defined.

set(reliability_dir ${CMAKE_CURRENT_LIST_DIR}/reliability)
add_executable(reliability_tests
  ${reliability_dir}/reliability.cpp
  ${reliability_dir}/bad_picture_test.cpp
  ${reliability_dir}/ending_test.cpp
  ${reliability_dir}/focus_test.cpp
  ${reliability_dir}/repaint_test.cpp
  ${reliability_dir}/streams_test.cpp
  ${reliability_dir}/own_server_test.cpp
  ${reliability_dir}/no_display_test.cpp)
target_include_directories(reliability_tests PRIVATE ${reliability_dir})
# The tests write their own PNG files, damaged and re-encoded (tests/common).
target_link_libraries(reliability_tests PRIVATE e2e_fixture test_common GTest::gtest_main)
target_compile_definitions(reliability_tests PRIVATE
  FUZZ_PICTURE_SEEDS="${PROJECT_SOURCE_DIR}/fuzz/corpus/picture")
add_dependencies(reliability_tests practice practice_fixed)

set(sanitized OFF)
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*address")
  set(sanitized ON)
endif()
# Every suite that needs a display runs under its own Xvfb.
# The damaged pictures are the slowest of these suites (about a minute on
# two cores): each file of the table is a run of its own of both programs,
# started, its window and kit line checked, and ended.
if(XVFB_RUN)
  foreach(suite Pictures/BadPictureTest Endings/EndingTest FocusTest Repaints/RepaintTest
                StreamsTest WindowDestroyedTest StartUpSignalTest IgnoredHangupTest)
    string(REGEX REPLACE ".*/" "" short ${suite})
    add_test(NAME reliability.${short}
             COMMAND ${XVFB_RUN_SH} $<TARGET_FILE:reliability_tests> --gtest_filter=${suite}.*)
    set_tests_properties(reliability.${short} PROPERTIES LABELS "e2e;reliability" TIMEOUT 600)
  endforeach()
endif()

# X servers the tests start themselves (Xvfb with a cookie, an 8-bit screen,
# one killed under the program): outside xvfb-run.
if(XVFB_RUN)
  add_test(NAME reliability.OwnServer
           COMMAND $<TARGET_FILE:reliability_tests> --gtest_filter=OwnServerTest.*)
  set_tests_properties(reliability.OwnServer PROPERTIES LABELS "e2e;reliability" TIMEOUT 600)
endif()

# A failed start's teardown against the start-up watch (startup_race_test.cpp),
# on an 8-bit Xvfb of the test's own, with the shim that holds each
# connection shut down a while before it is closed (slow_disconnect.c,
# preloaded into the programs; plain C, never sanitized).
enable_language(C)
add_library(slow_disconnect MODULE ${CMAKE_CURRENT_LIST_DIR}/slow_disconnect.c)
target_link_libraries(slow_disconnect PRIVATE ${CMAKE_DL_LIBS})
add_executable(startup_race_tests ${CMAKE_CURRENT_LIST_DIR}/startup_race_test.cpp)
target_link_libraries(startup_race_tests PRIVATE e2e_fixture GTest::gtest_main)
target_compile_definitions(startup_race_tests PRIVATE
  SLOW_DISCONNECT_SO="$<TARGET_FILE:slow_disconnect>")
add_dependencies(startup_race_tests slow_disconnect practice practice_fixed)
if(XVFB_RUN)
  add_test(NAME reliability.StartUpRace COMMAND $<TARGET_FILE:startup_race_tests>)
  set_tests_properties(reliability.StartUpRace PROPERTIES LABELS "e2e;reliability" TIMEOUT 300)
endif()

# No display at all: runs without Xvfb.
add_test(NAME reliability.NoDisplay
         COMMAND $<TARGET_FILE:reliability_tests> --gtest_filter=NoDisplay.*)
set_tests_properties(reliability.NoDisplay PROPERTIES LABELS reliability TIMEOUT 120)

# In a sanitizer build, the kit tests once more with LeakSanitizer's full
# (slow) stack unwinding, so that a leak through a system library is matched
# by the function that leaked, not by the library's name alone
# (tests/sanitizers/lsan-strict.supp). On the headless kit: no OpenGL,
# whose JIT deadlocks the slow unwinder.
if(TARGET kit_tests AND sanitized)
  add_test(NAME reliability.kit_tests_full_leak_stacks COMMAND $<TARGET_FILE:kit_tests>)
  set_tests_properties(reliability.kit_tests_full_leak_stacks PROPERTIES
    LABELS "kit;reliability" TIMEOUT 600
    ENVIRONMENT "ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:fast_unwind_on_malloc=0;LSAN_OPTIONS=exitcode=23:suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizers/lsan-strict.supp")
endif()
