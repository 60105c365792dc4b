# The source check (target source_check, built by the header check): in a build of unity batches
# every source file that goes into a batch is also compiled alone, as a file-by-file build (the
# default of a developer's build folder) compiles it, so a file that uses what only a neighbour in
# its batch includes fails here and not on the next machine that builds file by file. Each target
# built in batches gets a twin object library of the same sources, links, include folders,
# definitions, options and precompiled headers, compiled for syntax only
# (cmake/syntax-only.sh): the check costs the parse, not the code generation, and only for the
# files that follow another in their batch.
# strevix_source_check(<targets...>): the targets to check; those not built in batches are left
# out.
function(strevix_source_check)
  add_custom_target(source_check)
  foreach(target IN LISTS ARGN)
    get_target_property(unity ${target} UNITY_BUILD)
    get_target_property(type ${target} TYPE)
    if(NOT unity OR type STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    get_target_property(excluded ${target} EXCLUDE_FROM_ALL)
    if(excluded)
      continue()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(all_sources ${target} SOURCES)
    set(sources)
    foreach(source IN LISTS all_sources)
      if(NOT source MATCHES "\\.(cpp|cc|c)$")
        continue()
      endif()
      if(NOT IS_ABSOLUTE "${source}")
        set(source ${dir}/${source})
      endif()
      # A file that is kept out of the batches (by name, or by flags of its own) is compiled
      # alone already.
      set(alone FALSE)
      foreach(property SKIP_UNITY_BUILD_INCLUSION GENERATED COMPILE_DEFINITIONS COMPILE_OPTIONS
                       COMPILE_FLAGS INCLUDE_DIRECTORIES)
        get_source_file_property(value ${source} DIRECTORY ${dir} ${property})
        if(value)
          set(alone TRUE)
        endif()
      endforeach()
      string(FIND "${source}" "${PROJECT_SOURCE_DIR}/" at)
      if(alone OR NOT at EQUAL 0)
        continue()
      endif()
      list(APPEND sources ${source})
    endforeach()
    list(LENGTH sources count)
    # A batch of one file is that file alone.
    if(count LESS 2)
      continue()
    endif()
    set(twin strevix_source_check_${target})
    add_library(${twin} OBJECT EXCLUDE_FROM_ALL ${sources})
    # What the target's compile lines hold, its links' usage requirements with them (taken from
    # the target itself: an imported library is known only in the folder that found it).
    foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
      set_property(TARGET ${twin} PROPERTY ${property} "$<TARGET_PROPERTY:${target},${property}>")
    endforeach()
    foreach(property CXX_STANDARD CXX_EXTENSIONS PRECOMPILE_HEADERS_REUSE_FROM)
      get_target_property(value ${target} ${property})
      if(value)
        set_property(TARGET ${twin} PROPERTY ${property} "${value}")
      endif()
    endforeach()
    # A program's objects are position-independent for an executable, the flag first as the
    # program's own (and its precompiled headers') compile lines have it.
    if(type STREQUAL "EXECUTABLE")
      get_target_property(options ${twin} COMPILE_OPTIONS)
      set_target_properties(${twin} PROPERTIES POSITION_INDEPENDENT_CODE OFF
                            COMPILE_OPTIONS "-fPIE;${options}")
    endif()
    # The twin's sources see what the target's generated files (meta-objects, resources) give.
    add_dependencies(${twin} ${target})
    # The launcher leaves out the first file of each of the target's batches: nothing comes before
    # it in its batch, so the build compiled it as it would be compiled alone.
    get_target_property(binary_dir ${target} BINARY_DIR)
    set(launcher "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/syntax-only.sh;--batches;${binary_dir}/CMakeFiles/${target}.dir/Unity")
    set_target_properties(${twin} PROPERTIES CXX_COMPILER_LAUNCHER "${launcher}" C_COMPILER_LAUNCHER "${launcher}")
    add_dependencies(source_check ${twin})
  endforeach()
endfunction()
