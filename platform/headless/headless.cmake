# The headless kit (kit_headless): the core's operations, the Linux kit's
# text and pictures (platform/unix), and a backend with no display
# (platform/headless/headless.cpp), whose messages and window the kit's own
# tests drive and read through kit_headless.h. Built with the tests; the
# programs never link it.
add_library(kit_headless STATIC
  ${KIT_OPERATION_SOURCES}
  ${KIT_UNIX_SOURCES}
  ${PROJECT_SOURCE_DIR}/platform/headless/headless.cpp)
target_include_directories(kit_headless PUBLIC ${PROJECT_SOURCE_DIR}/platform
                                        PRIVATE ${PROJECT_SOURCE_DIR}/platform/headless)
target_link_libraries(kit_headless PUBLIC kit_core PRIVATE ${KIT_UNIX_LIBRARIES} Threads::Threads)
