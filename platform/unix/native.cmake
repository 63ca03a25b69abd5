# The native Linux kit (kit_native): the kit's own X11 backend over xcb
# (platform/x11) and Wayland backend over libwayland-client
# (platform/wayland), both in one library, the window system chosen at
# start-up (platform/unix/window_system.h). Either may be left out.
option(PRACTICE_X11 "The native kit's X11 backend (xcb)" ON)
option(PRACTICE_WAYLAND "The native kit's Wayland backend (libwayland-client)" ON)
if(NOT PRACTICE_X11 AND NOT PRACTICE_WAYLAND)
  message(FATAL_ERROR "the native kit needs PRACTICE_X11 or PRACTICE_WAYLAND")
endif()

set(KIT_NATIVE_SOURCES ${KIT_OPERATION_SOURCES} ${KIT_UNIX_SOURCES}
                       ${PROJECT_SOURCE_DIR}/platform/unix/window_system.cpp)
set(KIT_NATIVE_LIBRARIES ${KIT_UNIX_LIBRARIES})
# Each window system's file appends its sources and libraries to these.
if(PRACTICE_X11)
  include(${PROJECT_SOURCE_DIR}/platform/x11/x11.cmake)
endif()
if(PRACTICE_WAYLAND)
  include(${PROJECT_SOURCE_DIR}/platform/wayland/wayland.cmake)
endif()

add_library(kit_native STATIC ${KIT_NATIVE_SOURCES})
target_include_directories(kit_native PUBLIC ${PROJECT_SOURCE_DIR}/platform)
target_link_libraries(kit_native PUBLIC kit_core PRIVATE ${KIT_NATIVE_LIBRARIES})
target_compile_definitions(kit_native PRIVATE
                           PRACTICE_HAS_WAYLAND=$<BOOL:${PRACTICE_WAYLAND}>)
# A window system left out: its Start says so (platform/unix/absent.cpp).
foreach(system x11 wayland)
  string(TOUPPER ${system} option)
  if(NOT PRACTICE_${option})
    set(absent ${PROJECT_BINARY_DIR}/generated/absent_${system}.cpp)
    file(WRITE ${absent}.in "#include \"unix/absent.cpp\"\n")
    configure_file(${absent}.in ${absent} COPYONLY)
    target_sources(kit_native PRIVATE ${absent})
    if(system STREQUAL "x11")
      set(name X11)
    else()
      set(name Wayland)
    endif()
    set_source_files_properties(${absent} PROPERTIES COMPILE_DEFINITIONS
                                "ABSENT_SYSTEM=${system};ABSENT_NAME=\"${name}\"")
  endif()
endforeach()
