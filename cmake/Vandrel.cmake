# Shared compile settings and helpers for the areas, tests and benchmarks.

set(VANDREL_WARNINGS -Wall -Wextra -Wpedantic -Wnon-virtual-dtor
    -Wcast-align -Wnull-dereference -Wformat=2 -Wimplicit-fallthrough
    -Wno-unused-parameter -Wno-missing-field-initializers)
# gcc's local-only shadow check; clang (the fuzz configuration) has no such form.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND VANDREL_WARNINGS -Wshadow=local)
endif()
if(VANDREL_WERROR)
  list(APPEND VANDREL_WARNINGS -Werror)
endif()

# The fuzz configuration: every project library and target carries libFuzzer's
# coverage instrumentation (fuzzer-no-link), so the fuzzer is guided by the
# readers' own branches and not only by the ten lines of each target; the
# targets themselves link libFuzzer (tests/fuzz). It always runs under
# AddressSanitizer and UBSan.
if(VANDREL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VANDREL_FUZZ=ON needs clang (CC=clang CXX=clang++)")
  endif()
  if(VANDREL_SANITIZE STREQUAL "")
    set(VANDREL_SANITIZE address CACHE STRING "" FORCE)
  elseif(NOT VANDREL_SANITIZE STREQUAL "address")
    message(FATAL_ERROR "VANDREL_FUZZ=ON runs with VANDREL_SANITIZE=address")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(VANDREL_SANITIZE STREQUAL "address")
  # GCC's undefined group leaves out float-cast-overflow: named on its own.
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow
                      -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
  add_compile_definitions(VANDREL_SANITIZER_BUILD=1)
  set(VANDREL_TRACK_GLOBAL_NEW OFF CACHE BOOL "" FORCE)
  # The project's code runs at -O1 under these sanitizers, the level they
  # are made for: at -O0 every accessor, handle check and constant test is a
  # call of its own, and the game's tests spent most of their time in them.
  # The test programs' and benchmarks' own sources are compiled at -O0
  # (VANDREL_TEST_OPTIONS): they are large, run little, and compile
  # faster unoptimised.
  add_compile_options(-O1)
  set(VANDREL_TEST_OPTIONS -O0)
elseif(VANDREL_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  add_compile_definitions(VANDREL_SANITIZER_BUILD=1)
  set(VANDREL_TRACK_GLOBAL_NEW OFF CACHE BOOL "" FORCE)
elseif(NOT VANDREL_SANITIZE STREQUAL "")
  message(FATAL_ERROR "VANDREL_SANITIZE must be empty, 'address' or 'thread'")
endif()

# vandrel_area(NAME [SOURCES...] [EXCLUDE files...] [DEPS libs...] [STATIC])
# One library per area, named vandrel_<NAME>, made of the folder's .cpp files
# (less EXCLUDE) plus SOURCES, with the repository root on its include path so
# that headers are included as "runner/core/x.h". STATIC keeps the area a
# static library in every configuration (the tools that run during the build
# link it, so it cannot live in the shared runner library).
function(vandrel_area name)
  cmake_parse_arguments(A "STATIC" "" "SOURCES;EXCLUDE;DEPS" ${ARGN})
  file(GLOB area_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(ex ${A_EXCLUDE})
    list(REMOVE_ITEM area_sources ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  set(static_flag)
  if(A_STATIC)
    set(static_flag STATIC)
  endif()
  vandrel_library(${name} SOURCES ${area_sources} ${A_SOURCES} DEPS ${A_DEPS} ${static_flag})
endfunction()

# vandrel_library(NAME SOURCES files... [DEPS libs...] [STATIC])
# The library behind vandrel_area, for areas that list their sources.
#
# With VANDREL_SHARED_AREAS (the test configuration) the runner's areas are
# compiled once into one shared library, vandrel_areas, and vandrel_<NAME> is
# an interface target that carries the area's include path and outside
# libraries and links vandrel_areas. A hundred test programs then hold only
# their own code: linked statically, each ASan program carried the whole
# runner (70 to 250 MB each, 8.5 GB in all, past the free disk of a CI
# machine), and linking them was a large part of a cold build.
# vandrel_<NAME>_usage holds what compiling against the area needs (never the
# shared library itself, which is made of the areas' objects).
function(vandrel_library name)
  cmake_parse_arguments(A "STATIC" "" "SOURCES;DEPS" ${ARGN})
  if(NOT VANDREL_SHARED_AREAS OR A_STATIC)
    if(NOT A_SOURCES)
      # An area with no code yet still links, so dependents need no special case.
      add_library(vandrel_${name} INTERFACE)
      target_include_directories(vandrel_${name} INTERFACE ${PROJECT_SOURCE_DIR})
      target_link_libraries(vandrel_${name} INTERFACE ${A_DEPS})
    else()
      add_library(vandrel_${name} STATIC ${A_SOURCES})
      target_include_directories(vandrel_${name} PUBLIC ${PROJECT_SOURCE_DIR})
      target_compile_options(vandrel_${name} PRIVATE ${VANDREL_WARNINGS})
      target_link_libraries(vandrel_${name} PUBLIC ${A_DEPS})
    endif()
    if(VANDREL_SHARED_AREAS)
      # Shared areas name their dependencies' usage targets.
      add_library(vandrel_${name}_usage INTERFACE)
      target_link_libraries(vandrel_${name}_usage INTERFACE vandrel_${name})
    endif()
    return()
  endif()
  set(usage_deps)
  foreach(dep ${A_DEPS})
    if(dep MATCHES "^vandrel_")
      list(APPEND usage_deps ${dep}_usage)
    else()
      list(APPEND usage_deps ${dep})
    endif()
  endforeach()
  add_library(vandrel_${name}_usage INTERFACE)
  target_include_directories(vandrel_${name}_usage INTERFACE ${PROJECT_SOURCE_DIR})
  target_link_libraries(vandrel_${name}_usage INTERFACE ${usage_deps})
  add_library(vandrel_${name} INTERFACE)
  target_link_libraries(vandrel_${name} INTERFACE vandrel_${name}_usage)
  if(A_SOURCES)
    add_library(vandrel_${name}_objects OBJECT ${A_SOURCES})
    set_target_properties(vandrel_${name}_objects PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_compile_options(vandrel_${name}_objects PRIVATE ${VANDREL_WARNINGS})
    target_link_libraries(vandrel_${name}_objects PRIVATE vandrel_${name}_usage)
    target_link_libraries(vandrel_${name} INTERFACE vandrel_areas)
    set_property(GLOBAL APPEND PROPERTY VANDREL_AREA_OBJECTS vandrel_${name}_objects)
    set_property(GLOBAL APPEND PROPERTY VANDREL_AREA_USAGE vandrel_${name}_usage)
  endif()
endfunction()

# vandrel_add_shared_areas(): made once every area is known (the top-level
# CMakeLists calls it after the last area).
function(vandrel_add_shared_areas)
  if(NOT VANDREL_SHARED_AREAS)
    return()
  endif()
  get_property(objects GLOBAL PROPERTY VANDREL_AREA_OBJECTS)
  get_property(usage GLOBAL PROPERTY VANDREL_AREA_USAGE)
  set(sources)
  foreach(target ${objects})
    list(APPEND sources $<TARGET_OBJECTS:${target}>)
  endforeach()
  add_library(vandrel_areas SHARED ${sources})
  target_link_libraries(vandrel_areas PRIVATE ${usage})
endfunction()

# vandrel_test(NAME [DIR dir] DEPS libs... [LABELS labels...] [SHARDS n])
# One GoogleTest executable made of the .cpp files of DIR (default: the
# current folder), registered with CTest as a few shards (vandrel_add_gtest).
# With VANDREL_UNITY_TESTS a test program's sources are compiled in batches of
# at most this many files, each batch one translation unit, the batches of a
# program of even size: the test files' own code is small, and most of a
# test file's compile time goes to what it shares with its neighbours
# (GoogleTest, the runner's headers and the inline functions they bring,
# compiled and instrumented again in every unit). Two batches of 8 of the
# game's test files compile in 79 CPU seconds, the same 16 files in one
# unit in 53, and 32 files in one unit (1.2 GB) in 93 against 174.
set(VANDREL_UNITY_BATCH 32)

function(vandrel_test name)
  cmake_parse_arguments(T "" "DIR;SHARDS" "DEPS;LABELS" ${ARGN})
  if(NOT T_DIR)
    set(T_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB test_sources CONFIGURE_DEPENDS ${T_DIR}/*.cpp)
  if(NOT test_sources)
    return()
  endif()
  add_executable(${name} ${test_sources})
  target_compile_options(${name} PRIVATE ${VANDREL_WARNINGS} ${VANDREL_TEST_OPTIONS})
  if(VANDREL_UNITY_TESTS)
    list(LENGTH test_sources count)
    math(EXPR batches "(${count} + ${VANDREL_UNITY_BATCH} - 1) / ${VANDREL_UNITY_BATCH}")
    math(EXPR batch "(${count} + ${batches} - 1) / ${batches}")
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  endif()
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
  vandrel_add_gtest(${name} SOURCES ${test_sources} LABELS ${T_LABELS} SHARDS ${T_SHARDS})
  if("threads" IN_LIST T_LABELS)
    add_dependencies(threads_tests ${name})
  endif()
endfunction()

# Tests of one program that a shard runs together in one process; a program
# with more is split into that many shards or more (at most eight), so that
# CTest spreads a large program over the cores.
set(VANDREL_TESTS_PER_SHARD 40)

# vandrel_add_gtest(TARGET SOURCES files... [LABELS labels...] [SHARDS n])
# Registers a GoogleTest program with CTest as shards named TARGET.<i> (or
# TARGET alone), each running its part of the tests in one process, shuffled,
# through cmake/gtest_shard.sh, which names every failing test. Without
# SHARDS the count follows the TEST macros in the sources; a count that is
# out of date after tests were added only balances worse: every test runs.
function(vandrel_add_gtest target)
  cmake_parse_arguments(G "" "SHARDS" "SOURCES;LABELS" ${ARGN})
  set(tests 0)
  foreach(src ${G_SOURCES})
    file(STRINGS ${src} macros REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\(")
    list(LENGTH macros found)
    math(EXPR tests "${tests} + ${found}")
  endforeach()
  set(shards ${G_SHARDS})
  if(NOT shards)
    math(EXPR shards "(${tests} + ${VANDREL_TESTS_PER_SHARD} - 1) / ${VANDREL_TESTS_PER_SHARD}")
    if(shards LESS 1)
      set(shards 1)
    elseif(shards GREATER 8)
      set(shards 8)
    endif()
  endif()
  math(EXPR last "${shards} - 1")
  math(EXPR cost "${tests} / ${shards} + 1")
  foreach(index RANGE ${last})
    if(shards EQUAL 1)
      set(test_name ${target})
    else()
      math(EXPR number "${index} + 1")
      set(test_name ${target}.${number})
    endif()
    add_test(NAME ${test_name}
             COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/gtest_shard.sh $<TARGET_FILE:${target}> ${index} ${shards}
                     ${CMAKE_BINARY_DIR}/Testing/gtest_counts/${test_name}
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${test_name} PROPERTIES LABELS "gtest;${G_LABELS}" COST ${cost} TIMEOUT 1500)
  endforeach()
endfunction()
