# The web build (cmake --preset web, with cmake/emscripten.cmake): the
# libraries the web kit needs, built to wasm from Debian's source packages
# by tools/web-deps.sh into this build folder (once; a rerun finds them
# built), and the tests' and programs' common link options.

set(WEB_DEPS ${PROJECT_BINARY_DIR}/web-deps)
execute_process(COMMAND ${PROJECT_SOURCE_DIR}/tools/web-deps.sh ${WEB_DEPS}
                RESULT_VARIABLE _web_deps_result)
if(NOT _web_deps_result EQUAL 0)
  message(FATAL_ERROR "the web build's libraries could not be built (tools/web-deps.sh)")
endif()

# zlib as find_package(ZLIB) gives it, for the tests' PNG writer too.
set(ZLIB_INCLUDE_DIR ${WEB_DEPS}/include CACHE PATH "" FORCE)
set(ZLIB_LIBRARY ${WEB_DEPS}/lib/libz.a CACHE FILEPATH "" FORCE)
find_package(ZLIB REQUIRED)
add_library(web_spng STATIC IMPORTED)
set_target_properties(web_spng PROPERTIES
  IMPORTED_LOCATION ${WEB_DEPS}/lib/libspng.a
  INTERFACE_INCLUDE_DIRECTORIES ${WEB_DEPS}/include
  INTERFACE_COMPILE_DEFINITIONS SPNG_STATIC
  INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
add_library(web_freetype STATIC IMPORTED)
set_target_properties(web_freetype PROPERTIES
  IMPORTED_LOCATION ${WEB_DEPS}/lib/libfreetype.a
  INTERFACE_INCLUDE_DIRECTORIES ${WEB_DEPS}/include/freetype2
  INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)

# Memory grows as pictures are loaded.
add_link_options(-sALLOW_MEMORY_GROWTH=1)
