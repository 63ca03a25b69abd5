# The contract suite on Linux (included from CMakeLists.txt): on the
# headless kit, and on the programs' kit on X11 and on Wayland.

# The headless kit (platform/headless), its messages queued on a display
# in memory: every case once (ctest names end in .headless).
add_contract_suite(contract_headless kit_headless stimulus_headless.cpp stimulus_thread.cpp)
gtest_discover_tests(contract_headless
  TEST_SUFFIX .headless
  TEST_LIST contract_tests_headless)

# The labels and time limit, from a file ctest reads after the test list
# (environment.cmake).
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
  ${CMAKE_CURRENT_SOURCE_DIR}/environment.cmake)

# The same cases on a real X display, driven through the X server alone
# (stimulus_x11.cpp: XTest, client messages, the focus, GetImage, XFixes),
# against the Linux kit the programs are linked with, each entry on a virtual display of its own large enough for the window at a
# desktop scale of 2: contract_x11 without a window manager,
# contract_x11.openbox with openbox (tools/openbox-session.sh),
# contract_x11.no_shared_memory on a display without MIT-SHM, and the key
# cases with xfree86's keycodes in place of evdev's
# (contract_x11.xfree86_keycodes). No Wayland display named, so that the
# kit takes X11.
pkg_check_modules(CONTRACT_X11 REQUIRED IMPORTED_TARGET xcb xcb-xtest xcb-xfixes xcb-damage
                                                   xkbcommon-x11)
add_contract_suite(contract_x11 platform_kit stimulus_x11.cpp stimulus_thread.cpp)
target_link_libraries(contract_x11 PRIVATE PkgConfig::CONTRACT_X11)
# In a sanitizer build the kit and the X server share two loaded cores with
# the other suites, and the median of 40 paced intervals drifts by more
# than its bound from the slowdown alone: that one case is left to the plain
# build, where it runs in all of these entries.
set(contract_x11_cases)
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*address")
  set(contract_x11_cases --gtest_filter=-ContractTest.PacedFlipsAreASixtiethOfASecondApart)
endif()
foreach(session "contract_x11" "contract_x11.openbox|${PROJECT_SOURCE_DIR}/tools/openbox-session.sh")
  string(REPLACE "|" ";" fields "${session}")
  list(POP_FRONT fields name)
  set(wrapper ${fields})  # what runs the suite on the display, if anything
  add_test(NAME ${name}
           COMMAND ${PROJECT_SOURCE_DIR}/tools/xvfb-run.sh ${wrapper} $<TARGET_FILE:contract_x11>
                   ${contract_x11_cases})
  set_tests_properties(${name} PROPERTIES LABELS contract TIMEOUT 600
    ENVIRONMENT "XVFB_SCREEN=2048x1536x24;WAYLAND_DISPLAY=;WAYLAND_SOCKET=")
endforeach()
# The same on a display that offers no shared memory (no MIT-SHM), as one
# over the network does: the kit's frames go in PutImage requests.
find_program(XVFB_RUN_COMMAND xvfb-run)
if(NOT XVFB_RUN_COMMAND)
  set(XVFB_RUN_COMMAND xvfb-run)  # fails when run: the entry is not left out
endif()
add_test(NAME contract_x11.no_shared_memory
         COMMAND ${XVFB_RUN_COMMAND} -a -s "-screen 0 2048x1536x24 -noreset -extension MIT-SHM"
                 $<TARGET_FILE:contract_x11> ${contract_x11_cases})
set_tests_properties(contract_x11.no_shared_memory PROPERTIES LABELS contract TIMEOUT 600
  ENVIRONMENT "WAYLAND_DISPLAY=;WAYLAND_SOCKET=")
# The keys again on a server with the other keycode set X servers use
# (xfree86's, where evdev's is Xvfb's own): each key is the same key by its
# XKB name, under another keycode.
add_test(NAME contract_x11.xfree86_keycodes
         COMMAND ${PROJECT_SOURCE_DIR}/tools/xvfb-run.sh
                 sh -c "setxkbmap -keycodes xfree86 && exec \"$0\" \"$@\""
                 $<TARGET_FILE:contract_x11> --gtest_filter=ContractTest.*Key*:ContractTest.*Tap*)
set_tests_properties(contract_x11.xfree86_keycodes PROPERTIES LABELS contract TIMEOUT 600
  ENVIRONMENT "XVFB_SCREEN=2048x1536x24;WAYLAND_DISPLAY=;WAYLAND_SOCKET=")

# The same cases on a Wayland compositor, driven through it alone
# (stimulus_wayland.cpp: the Wayland tests' virtual keyboard, sway's
# commands, a window of the adapter's own, grim), against the Linux kit the
# programs are linked with: contract_wayland in a headless sway of its own
# (tests/wayland/session.sh), as the Wayland suite runs. The kit takes
# Wayland where WAYLAND_DISPLAY is set. Built where the Wayland suite's
# tools are (tests/wayland).
find_program(SWAY sway)
find_program(SWAYMSG swaymsg)
find_program(GRIM grim)
find_program(WAYLAND_SCANNER wayland-scanner)
pkg_check_modules(WAYLAND_PROTOCOLS wayland-protocols)
pkg_check_modules(XKBCOMMON IMPORTED_TARGET xkbcommon)
if(NOT SWAY OR NOT SWAYMSG OR NOT GRIM OR NOT WAYLAND_SCANNER OR NOT WAYLAND_PROTOCOLS_FOUND
   OR NOT XKBCOMMON_FOUND)
  # Not built: the suite's entry fails, saying why, rather than being left out.
  set(missing "sway, grim, wayland-scanner, wayland-protocols or xkbcommon missing")
  message(WARNING "${missing}: contract_wayland is not built (tools/install-deps.sh test)")
  add_test(NAME contract_wayland
           COMMAND sh -c "echo '${missing} (tools/install-deps.sh test)' >&2; exit 1")
  set_tests_properties(contract_wayland PROPERTIES LABELS "wayland;contract")
  return()
endif()
enable_language(C)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
set(xdg_shell_xml ${WAYLAND_PROTOCOLS_DIR}/stable/xdg-shell/xdg-shell.xml)
set(xdg_shell_header ${CMAKE_CURRENT_BINARY_DIR}/xdg-shell-client-protocol.h)
set(xdg_shell_code ${CMAKE_CURRENT_BINARY_DIR}/xdg-shell-protocol.c)
add_custom_command(OUTPUT ${xdg_shell_header} ${xdg_shell_code}
  COMMAND ${WAYLAND_SCANNER} client-header ${xdg_shell_xml} ${xdg_shell_header}
  COMMAND ${WAYLAND_SCANNER} private-code ${xdg_shell_xml} ${xdg_shell_code}
  DEPENDS ${xdg_shell_xml} VERBATIM)
# The window that takes the focus from the kit's.
add_executable(wayland_window wayland_window.c ${xdg_shell_header} ${xdg_shell_code})
target_include_directories(wayland_window PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
target_link_libraries(wayland_window PRIVATE PkgConfig::WAYLAND_CLIENT)

set(wayland_tests_dir ${PROJECT_SOURCE_DIR}/tests/wayland)
add_contract_suite(contract_wayland platform_kit stimulus_wayland.cpp stimulus_thread.cpp
                   ${wayland_tests_dir}/wldriver.cpp)
target_include_directories(contract_wayland PRIVATE ${wayland_tests_dir}
                                                    ${PROJECT_SOURCE_DIR}/tests/e2e)
target_compile_definitions(contract_wayland PRIVATE
  VIRTUAL_INPUT_EXE="$<TARGET_FILE:virtual_input>"
  WAYLAND_WINDOW_EXE="$<TARGET_FILE:wayland_window>"
  SWAY_VIEW_SCRIPT="${wayland_tests_dir}/sway_view.py")
add_dependencies(contract_wayland virtual_input wayland_window)
# The kit leaves out the two expose cases: the adapter's stand-in for an
# expose, a configure that changes nothing (there is no expose on Wayland:
# the compositor keeps what the window showed), is no loss of the window's
# content, and the kit answers it with the frame it has. The expose cases
# run on X11, headless, Windows and the web. It leaves out the cursor case
# too: on Wayland the client gives the pointer its image when the pointer
# enters, which the kit handles in its next ProcessMessage, and the case
# asks right after InitKit, before any.
set(contract_wayland_cases
    --gtest_filter=-ContractTest.ExposeWhilePausedShowsTheLastFrameAgain:DamageTest.DamageRedrawEqualsAWholeRedraw:ContractTest.ShowMouseCursorShowsOrHidesThePointer)
add_test(NAME contract_wayland
         COMMAND ${wayland_tests_dir}/session.sh -- $<TARGET_FILE:contract_wayland>
                 ${contract_wayland_cases})
set_tests_properties(contract_wayland PROPERTIES
  LABELS "wayland;contract" TIMEOUT 900 SKIP_RETURN_CODE 77)
# In a sanitizer build, memory errors only, as in the Wayland suite
# (tests/wayland).
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*address")
  set_tests_properties(contract_wayland PROPERTIES
    ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::detect_leaks=0")
endif()
