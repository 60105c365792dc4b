# Runs cmake/CatchAllCheck.cmake (CHECK) on trees written below WORK, one a case.
cmake_minimum_required(VERSION 3.25)
set(failed 0)

# A layer whose error form allows one kind of site, and a file with such a catch, named on its
# line and on the comment line above; a catch (...) in a comment is no catch.
set(layer_header [[
#pragma once
// Error form of src/layer: operations answer bool. A worker catches whatever a job
// throws and drops it (catch-all:
// job).
//
// Not the paragraph any more: catch-all: outside
]])
set(named_source [[
void run(void (*job)())
{
    try { job(); } catch (...) { // catch-all: job
    }
    // catch-all: job, the worker's second chance
    try { job(); } catch ( ... ) {
    }
    // a catch (...) written here is only talk
}
]])
set(unnamed_source [[
void bad(void (*job)())
{
    try { job(); } catch (...) {
    }
}
]])

# tree(<case> <path> <variable> ...): writes the files of a case's tree, the base layer included;
# each file's text is the value of the variable named after its path (sources hold semicolons,
# which an argument list would cut at).
function(tree case)
  set(dir ${WORK}/${case})
  file(REMOVE_RECURSE ${dir})
  file(WRITE ${dir}/src/layer/Layer.h "${layer_header}")
  file(WRITE ${dir}/src/layer/Worker.cpp "${named_source}")
  set(rest ${ARGN})
  while(rest)
    list(POP_FRONT rest path variable)
    file(WRITE ${dir}/${path} "${${variable}}")
  endwhile()
endfunction()

# expect(<case> PASS | <text that the failure prints>...)
function(expect case)
  execute_process(COMMAND ${CMAKE_COMMAND} -DTOP=${WORK}/${case} -DFOLDERS=src,ludocap -P ${CHECK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(ARGV1 STREQUAL "PASS")
    if(NOT rc EQUAL 0)
      message("${case}: expected to pass, failed:\n${out}")
      math(EXPR n "${failed} + 1")
      set(failed ${n} PARENT_SCOPE)
    endif()
    return()
  endif()
  set(missing)
  foreach(text IN LISTS ARGN)
    string(FIND "${out}" "${text}" at)
    if(at LESS 0)
      list(APPEND missing "${text}")
    endif()
  endforeach()
  if(rc EQUAL 0 OR missing)
    message("${case}: expected to fail naming ${ARGN}; exit ${rc}, missing ${missing}:\n${out}")
    math(EXPR n "${failed} + 1")
    set(failed ${n} PARENT_SCOPE)
  endif()
endfunction()

tree(named)
expect(named PASS)

tree(unnamed src/layer/Bad.cpp unnamed_source)
expect(unnamed "src/layer/Bad.cpp:3: catch (...) names no site")

# The name of another layer, and a name that its own paragraph gives only outside the paragraph.
string(REPLACE "catch (...) {" "catch (...) { // catch-all: other" other_source "${unnamed_source}")
string(REPLACE "catch (...) {" "catch (...) { // catch-all: outside" outside_source "${unnamed_source}")
set(other_header "// Error form of src/other: a watcher catches all (catch-all: other).\n")
tree(foreign src/other/Other.h other_header src/other/Watch.cpp other_source
     src/layer/Bad.cpp other_source src/layer/Worse.cpp outside_source)
expect(foreign "src/layer/Bad.cpp:3: catch-all: other is no site that the error form of src/layer"
       "src/layer/Worse.cpp:3: catch-all: outside is no site")

# A deeper folder with an error form of its own takes its files away from the upper one.
string(REPLACE "catch (...) {" "catch (...) { // catch-all: job" job_source "${unnamed_source}")
set(deep_header "#pragma once\n// Error form of the deep layer: nothing is caught here.\n")
tree(deeper src/layer/deep/Deep.h deep_header src/layer/deep/Bad.cpp job_source)
expect(deeper "src/layer/deep/Bad.cpp:3: catch-all: job is no site that the error form of src/layer/deep")

# A name that the paragraph gives and no catch carries any more.
set(old_header "// Error form of src/layer: also a reader catches all (catch-all: reader).\n")
tree(stale src/layer/Old.h old_header)
expect(stale "src/layer/Old.h: the error form of src/layer names catch-all: reader, but no catch (...)")

tree(ungoverned ludocap/agent/Bad.cpp job_source)
expect(ungoverned "ludocap/agent/Bad.cpp:3: catch (...) (catch-all: job) is in a folder that no error form governs")

if(failed GREATER 0)
  message(FATAL_ERROR "${failed} case(s) of the catch-all check went wrong")
endif()
