# The native kit's X11 backend (platform/x11): the X protocol through xcb,
# with MIT-SHM for the frames, RandR for the screens and their refresh
# rate, and XKB for the keys' names. Included by platform/unix/CMakeLists.txt.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-shm xcb-randr xcb-xkb)
list(APPEND KIT_NATIVE_SOURCES
     ${PROJECT_SOURCE_DIR}/platform/x11/window.cpp
     ${PROJECT_SOURCE_DIR}/platform/x11/connection.cpp
     ${PROJECT_SOURCE_DIR}/platform/x11/present.cpp
     ${PROJECT_SOURCE_DIR}/platform/x11/input.cpp)
list(APPEND KIT_NATIVE_LIBRARIES PkgConfig::XCB Threads::Threads)
