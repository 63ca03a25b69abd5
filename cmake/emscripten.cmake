# Building for the browser (WebAssembly) with Debian's emscripten:
#   cmake --preset web
# Debian's own toolchain description, with what this build needs besides:
# - its ready, read-only cache of system libraries is used as it is (no
#   port, which would download);
# - emcc's JavaScript optimiser finds its modules where Debian installs
#   them (NODE_PATH), at every link;
# - programs built here (the tests) run under node, which must not fetch
#   the .wasm beside them as a URL.
find_program(PRACTICE_EMCC emcc REQUIRED)
file(REAL_PATH ${PRACTICE_EMCC} _emcc_wrapper)
get_filename_component(_emscripten_root ${_emcc_wrapper} DIRECTORY)
find_program(PRACTICE_NODE NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PRACTICE_NODE};--no-experimental-fetch)
include(${_emscripten_root}/cmake/Modules/Platform/Emscripten.cmake)

set(_node_modules NODE_PATH=/usr/share/nodejs)
set(CMAKE_C_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env ${_node_modules})
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env ${_node_modules})
