# The contract suite on the web kit (included from CMakeLists.txt).
# The page (contract_tests.html, contract_page.js) and the program beside
# it, in build-web/tests/contract, served on 127.0.0.1 and opened in
# headless Chromium by run_in_browser.py, which passes on its output and
# fails when a test fails, none ran, or the page never ended.
add_contract_suite(contract_tests platform_kit stimulus_web.cpp contract_main_web.cpp)
target_link_libraries(contract_tests PRIVATE contract_web_files)
set_target_properties(contract_tests PROPERTIES LINK_DEPENDS ${WEB_LIBRARY_JS})
# The suite's files in the program's own file system (in memory), after
# the kit's options, which leave it out.
add_library(contract_web_files INTERFACE)
target_link_options(contract_web_files INTERFACE -sFILESYSTEM=1)
# The kit's font, fetched beside the page as on the site.
add_dependencies(contract_tests web_site)
add_custom_command(TARGET contract_tests POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${WEB_SITE}/font ${CMAKE_CURRENT_BINARY_DIR}/font
  VERBATIM)
foreach(file contract_tests.html contract_page.js)
  configure_file(${file} ${CMAKE_CURRENT_BINARY_DIR}/${file} COPYONLY)
endforeach()
add_test(NAME contract_web
         COMMAND ${WEB_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/run_in_browser.py
                 ${CMAKE_CURRENT_BINARY_DIR} contract_tests.html 900)
set_tests_properties(contract_web PROPERTIES LABELS "web;contract" TIMEOUT 1000)
