# Builds one target of a build folder and checks how the build ends.
#   -DBUILD_DIR=... -DTARGET=... -DEXPECT=success
#   -DBUILD_DIR=... -DTARGET=... -DEXPECT=failure "-DREASONS=regex;regex"
# A failure passes only when the compiler's output matches every reason, so
# that a build failing for another cause (a typo in the test file) fails the
# test instead of passing for it.
execute_process(
  COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(EXPECT STREQUAL "success")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${TARGET} should build but did not:\n${output}")
  endif()
elseif(EXPECT STREQUAL "failure")
  if(result EQUAL 0)
    message(FATAL_ERROR "${TARGET} should fail to build but built")
  endif()
  foreach(reason IN LISTS REASONS)
    if(NOT output MATCHES "${reason}")
      message(FATAL_ERROR "${TARGET} failed to build, but not with '${reason}':\n${output}")
    endif()
  endforeach()
else()
  message(FATAL_ERROR "EXPECT must be success or failure, not '${EXPECT}'")
endif()
