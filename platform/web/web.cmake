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

# The kit over the browser. The programs see only platform/kit.h.
add_library(kit_web STATIC
  ${KIT_OPERATION_SOURCES}
  platform/web/lifecycle.cpp
  platform/web/screen.cpp
  platform/web/input.cpp
  platform/web/text.cpp
  platform/freetype/glyphs.cpp
  platform/web/picture.cpp
  platform/spng/decode.cpp
  platform/web/fetch.cpp
  platform/web/font_slices.cpp)
target_include_directories(kit_web PUBLIC platform PRIVATE platform/web)
target_link_libraries(kit_web PUBLIC kit_core PRIVATE web_spng web_freetype ZLIB::ZLIB)
set(WEB_LIBRARY_JS ${PROJECT_SOURCE_DIR}/platform/web/kit_library.js)
set(WEB_FETCH_JS ${PROJECT_SOURCE_DIR}/platform/web/fetch_library.js)
# The program's own loop runs as it is: each flip suspends it until the
# browser's next frame (ASYNCIFY), as do the fetches of the font and the
# pictures. The page (page.js) sets Module before the program starts; the
# program's end calls its onExit with the status.
# ASYNCIFY must take every indirect call as one that may suspend, since
# the programs' start-up hooks load pictures; the libraries' decoders and
# rasteriser and the compositor make indirect calls but never suspend, and
# are left uninstrumented: a fifth less wasm, and faster. A function named
# here that did suspend would trap, which the web suite would show. (The
# pictures' decoder reads from memory: platform/web/picture.cpp.)
set(WEB_NEVER_SUSPEND "spng*,FT_*,ft_*,tt_*,TT_*,sfnt_*,Ins_*,inflate*,Composite*")
target_link_options(kit_web INTERFACE
  "SHELL:--js-library ${WEB_LIBRARY_JS}"
  "SHELL:--js-library ${WEB_FETCH_JS}"
  -sASYNCIFY=1
  -sASYNCIFY_IMPORTS=kit_wait_frame,kit_wait_event,kit_fetch_open,kit_fetch_more,kit_fetch_skip
  -sASYNCIFY_REMOVE=${WEB_NEVER_SUSPEND}
  -sEXIT_RUNTIME=1
  -sENVIRONMENT=web
  -sFILESYSTEM=0
  -sEXPORTED_FUNCTIONS=_main,_malloc,_free)

# The site: the pages, the programs (.js and .wasm), the pictures and the
# font, assembled in build-web/site and installed as they are there
# (cmake --install build-web --prefix SITE).
set(WEB_SITE ${PROJECT_BINARY_DIR}/site)
set(WEB_PAGE_FILES
  ${PROJECT_SOURCE_DIR}/platform/web/site/index.html
  ${PROJECT_SOURCE_DIR}/platform/web/site/page.js
  ${PROJECT_SOURCE_DIR}/platform/web/site/loading.js
  ${PROJECT_SOURCE_DIR}/platform/web/site/page.css)
find_file(WEB_FONT ipag.ttf PATHS /usr/share/fonts/opentype/ipafont-gothic
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
# Debian's Python, with fonttools (and, for the tests, websocket).
find_program(WEB_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
find_file(WEB_FONT_LICENSE copyright PATHS /usr/share/doc/fonts-ipafont-gothic
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)

set(WEB_HELP_practice "F1 or F2 shows the panel; the pointer picks a box.")
set(WEB_HELP_practice_fixed "A fixed panel.")
# The on-screen keys under the canvas, for a phone: the keys each program reads.
set(WEB_KEYS_practice "<button type=\"button\" data-key=\"F1\">F1</button><button type=\"button\" data-key=\"F2\">F2</button><button type=\"button\" data-key=\"Escape\">Escape</button>")
set(WEB_KEYS_practice_fixed "<button type=\"button\" data-key=\"Escape\">Escape</button>")
set(_site_copies)
# Each program's main is renamed and called by the web kit's entry
# (platform/web/main.cpp), which ends the process with its status.
set_source_files_properties(src/panel/main.cpp src/fixed/main.cpp PROPERTIES
  COMPILE_DEFINITIONS main=KitProgramMain)
foreach(program practice practice_fixed)
  if(program STREQUAL "practice")
    add_executable(practice src/panel/main.cpp platform/web/main.cpp)
    target_link_libraries(practice PRIVATE panel frame kit_web)
  else()
    add_executable(practice_fixed src/fixed/main.cpp platform/web/main.cpp)
    target_link_libraries(practice_fixed PRIVATE fixed frame kit_web)
  endif()
  set_target_properties(${program} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${WEB_SITE}
    LINK_DEPENDS "${WEB_LIBRARY_JS};${WEB_FETCH_JS}")
  # The wasm and the script pre-compressed beside them: the page fetches
  # NAME.wasm.gz and inflates it (loading.js); tools/serve-web.sh sends a
  # .gz in place of its file to a browser that takes gzip.
  add_custom_command(TARGET ${program} POST_BUILD
    COMMAND ${WEB_PYTHON} -m gzip --best ${WEB_SITE}/${program}.wasm
    COMMAND ${WEB_PYTHON} -m gzip --best ${WEB_SITE}/${program}.js
    VERBATIM)
  set(PROGRAM ${program})
  set(HELP "${WEB_HELP_${program}}")
  set(KEYS "${WEB_KEYS_${program}}")
  configure_file(platform/web/site/program.html.in ${WEB_SITE}/${program}.html @ONLY)
endforeach()
# The font as the pages fetch it: IPAGothic cut down to the characters the
# kit can draw, the kit's own reading of every code of code page 932
# (tools/web/cp932_repertoire.cpp, run under node), with its hinting and
# its .notdef box kept: every glyph draws as in the whole face (tested by
# tests/web/font_subset_test.cpp), at 58 % of its size. That file is then
# cut into a base and slices of outlines (tools/web/font_slices.py), which
# the kit fetches as text needs them (platform/web/font_slices.h): the
# site holds the parts, the build folder the file they are cut from.
add_executable(cp932_repertoire tools/web/cp932_repertoire.cpp)
target_link_libraries(cp932_repertoire PRIVATE kit_core)
target_link_options(cp932_repertoire PRIVATE -sNODERAWFS=1 -sEXIT_RUNTIME=1 -sENVIRONMENT=node)
set(WEB_FONT_CHARACTERS ${PROJECT_BINARY_DIR}/cp932_repertoire.txt)
set(WEB_SUBSET_FONT ${PROJECT_BINARY_DIR}/font-subset/ipag.ttf)
add_custom_command(
  OUTPUT ${WEB_SUBSET_FONT}
  COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:cp932_repertoire> ${WEB_FONT_CHARACTERS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/font-subset
  COMMAND ${WEB_PYTHON} -m fontTools.subset ${WEB_FONT} --text-file=${WEB_FONT_CHARACTERS}
          --output-file=${WEB_SUBSET_FONT} --notdef-outline
  DEPENDS cp932_repertoire ${WEB_FONT}
  COMMENT "Subsetting IPAGothic to the characters of code page 932"
  VERBATIM)
add_custom_command(
  OUTPUT ${WEB_SITE}/font/ipag.base
  COMMAND ${CMAKE_COMMAND} -E remove_directory ${WEB_SITE}/font
  COMMAND ${WEB_PYTHON} ${PROJECT_SOURCE_DIR}/tools/web/font_slices.py ${WEB_SUBSET_FONT}
          ${WEB_FONT_CHARACTERS} ${WEB_SITE}/font
  DEPENDS ${WEB_SUBSET_FONT} ${PROJECT_SOURCE_DIR}/tools/web/font_slices.py
  COMMENT "Cutting the font into its base and slices"
  VERBATIM)
add_custom_target(web_site ALL
  DEPENDS ${WEB_SITE}/font/ipag.base
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${WEB_PAGE_FILES} ${WEB_SITE}/
  COMMAND ${CMAKE_COMMAND} -E make_directory ${WEB_SITE}/pic ${WEB_SITE}/font
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/pic/back.png
          ${PROJECT_SOURCE_DIR}/pic/select.png ${WEB_SITE}/pic/
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${WEB_FONT_LICENSE} ${WEB_SITE}/font/LICENSE
  COMMENT "Assembling the site in ${WEB_SITE}"
  VERBATIM)
install(DIRECTORY ${WEB_SITE}/ DESTINATION .)
