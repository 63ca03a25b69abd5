# The contract suite on the Windows kit (included from CMakeLists.txt).
add_contract_suite(contract_tests platform_kit stimulus_win32.cpp stimulus_thread.cpp)
# One ctest entry, in a Wine session and prefix of its own, on a screen
# that holds the window at a desktop scale of 2 (1600 x 1200 and its
# borders: Windows keeps a window within what the screen can show). The
# slowest of the Windows build's entries, about 2 s a case: every case
# makes the kit's window under Wine and destroys it, and the pause cases
# wait on purpose.
add_wine_test(contract_win32 contract 600 "XVFB_SCREEN=2048x1536x24"
              ${PROJECT_SOURCE_DIR}/tools/wine-run.sh $<TARGET_FILE:contract_tests>)
