# The native kit's Wayland backend (platform/wayland) over libwayland-client,
# appended to kit_native (platform/unix/CMakeLists.txt). The protocols beyond
# the core one are generated here at build time, with wayland-scanner, from
# the descriptions wayland-protocols installs: the code is never kept in the
# repository. The pointer's image comes from the cursor theme
# (libwayland-cursor). libdecor, which draws the window's frame where the
# compositor draws none, is loaded only on such a compositor.
enable_language(C)
pkg_check_modules(WAYLAND REQUIRED IMPORTED_TARGET wayland-client wayland-cursor)
pkg_check_modules(WAYLAND_PROTOCOLS REQUIRED wayland-protocols)
pkg_check_modules(WAYLAND_SCANNER_PC REQUIRED wayland-scanner)
# libdecor's header only: the library is loaded at run time (decor.cpp).
pkg_check_modules(LIBDECOR REQUIRED libdecor-0)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
pkg_get_variable(WAYLAND_SCANNER_PATH wayland-scanner wayland_scanner)
find_program(WAYLAND_SCANNER NAMES wayland-scanner HINTS ${WAYLAND_SCANNER_PATH} REQUIRED)

# Each protocol by its description's place under wayland-protocols.
set(wayland_protocols
  stable/xdg-shell/xdg-shell.xml
  unstable/xdg-decoration/xdg-decoration-unstable-v1.xml
  staging/fractional-scale/fractional-scale-v1.xml
  stable/viewporter/viewporter.xml)
set(wayland_generated ${PROJECT_BINARY_DIR}/generated/wayland)
file(MAKE_DIRECTORY ${wayland_generated})
set(wayland_protocol_sources)
foreach(protocol ${wayland_protocols})
  get_filename_component(name ${protocol} NAME_WE)
  set(xml ${WAYLAND_PROTOCOLS_DIR}/${protocol})
  if(NOT EXISTS ${xml})
    message(FATAL_ERROR "wayland-protocols has no ${protocol} (tools/install-deps.sh run)")
  endif()
  set(header ${wayland_generated}/${name}-client-protocol.h)
  set(code ${wayland_generated}/${name}-protocol.c)
  add_custom_command(OUTPUT ${header} ${code}
    COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${header}
    COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${code}
    DEPENDS ${xml} VERBATIM)
  list(APPEND wayland_protocol_sources ${header} ${code})
endforeach()

# The protocol code as a library of its own: C, and the kit's sources find
# its headers by name.
add_library(kit_wayland_protocols STATIC ${wayland_protocol_sources})
target_include_directories(kit_wayland_protocols PUBLIC ${wayland_generated})
target_link_libraries(kit_wayland_protocols PUBLIC PkgConfig::WAYLAND)

list(APPEND KIT_NATIVE_SOURCES
  ${PROJECT_SOURCE_DIR}/platform/wayland/connection.cpp
  ${PROJECT_SOURCE_DIR}/platform/wayland/window.cpp
  ${PROJECT_SOURCE_DIR}/platform/wayland/present.cpp
  ${PROJECT_SOURCE_DIR}/platform/wayland/input.cpp
  ${PROJECT_SOURCE_DIR}/platform/wayland/decor.cpp)
set_source_files_properties(${PROJECT_SOURCE_DIR}/platform/wayland/decor.cpp PROPERTIES
                            INCLUDE_DIRECTORIES "${LIBDECOR_INCLUDE_DIRS}")
list(APPEND KIT_NATIVE_LIBRARIES kit_wayland_protocols PkgConfig::WAYLAND ${CMAKE_DL_LIBS})
