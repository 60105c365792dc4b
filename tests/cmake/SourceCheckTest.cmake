# Runs the source check (cmake/SourceCheck.cmake, CHECK) on small projects written below WORK:
# a library built in unity batches whose second file uses what only the first includes builds,
# and its source check fails naming that file; with the include it passes.
cmake_minimum_required(VERSION 3.25)
set(failed 0)

set(project_lists [[
cmake_minimum_required(VERSION 3.25)
project(SourceCheckCase LANGUAGES CXX)
include(@CHECK@)
add_library(lib STATIC first.cpp second.cpp)
set_target_properties(lib PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
add_library(alone STATIC second.cpp)
strevix_source_check(lib alone)
]])
set(first [[
#include <string>
std::string first() { return "first"; }
]])
set(second_forgets [[
std::string second() { return "second"; }
]])
set(second_includes [[
#include <string>
std::string second() { return "second"; }
]])

# run_case(<case> <second.cpp's text> PASS|FAIL)
function(run_case case second expected)
  set(dir ${WORK}/${case})
  file(REMOVE_RECURSE ${dir})
  string(REPLACE "@CHECK@" "${CHECK}" lists "${project_lists}")
  file(WRITE ${dir}/CMakeLists.txt "${lists}")
  file(WRITE ${dir}/first.cpp "${first}")
  file(WRITE ${dir}/second.cpp "${second}")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${dir} -B ${dir}/build -G Ninja
                  RESULT_VARIABLE configured OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT configured EQUAL 0)
    message(SEND_ERROR "${case}: the project did not configure:\n${out}")
    set(failed 1 PARENT_SCOPE)
    return()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${dir}/build --target lib
                  RESULT_VARIABLE built OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT built EQUAL 0)
    message(SEND_ERROR "${case}: the library's unity build failed, the case shows nothing:\n${out}")
    set(failed 1 PARENT_SCOPE)
    return()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${dir}/build --target source_check
                  RESULT_VARIABLE checked OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(expected STREQUAL "PASS" AND NOT checked EQUAL 0)
    message(SEND_ERROR "${case}: the source check failed:\n${out}")
    set(failed 1 PARENT_SCOPE)
  elseif(expected STREQUAL "FAIL")
    if(checked EQUAL 0)
      message(SEND_ERROR "${case}: the source check passed a file that does not compile alone")
      set(failed 1 PARENT_SCOPE)
    elseif(NOT out MATCHES "second\\.cpp" OR NOT out MATCHES "string")
      message(SEND_ERROR "${case}: the failure does not name second.cpp and what it lacks:\n${out}")
      set(failed 1 PARENT_SCOPE)
    endif()
  endif()
endfunction()

run_case(forgets "${second_forgets}" FAIL)
run_case(includes "${second_includes}" PASS)
if(failed)
  message(FATAL_ERROR "SourceCheck: a case failed")
endif()
message(STATUS "SourceCheck: every case passed")
