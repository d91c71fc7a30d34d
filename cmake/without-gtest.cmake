# Configures the dev preset into BUILD with GoogleTest hidden, as on a
# machine without it, and fails unless that configuring says nothing on
# standard error and the tests then fail, naming the package.
#   cmake -DSOURCE=... -DBUILD=... -P without-gtest.cmake
file(REMOVE_RECURSE ${BUILD})
execute_process(COMMAND ${CMAKE_COMMAND} --preset dev -B ${BUILD} -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
                WORKING_DIRECTORY ${SOURCE} OUTPUT_QUIET ERROR_VARIABLE said RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT said STREQUAL "")
  message(FATAL_ERROR "the dev preset without GoogleTest did not configure quietly (status ${status}): ${said}")
endif()
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${BUILD} --output-on-failure OUTPUT_VARIABLE out
                ERROR_VARIABLE out RESULT_VARIABLE status)
set(line "GoogleTest not found (Debian: libgtest-dev): the tests are not built")
string(FIND "${out}" "\n${line}\n" at)
if(status EQUAL 0 OR at EQUAL -1)
  message(FATAL_ERROR "without GoogleTest, the tests did not fail saying \"${line}\" (status ${status}):\n${out}")
endif()
file(REMOVE_RECURSE ${BUILD})
