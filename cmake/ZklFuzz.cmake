# Fuzz targets of every group.
#
# A fuzz target is one source file that defines LLVMFuzzerTestOneInput, and
# a folder of seed inputs. zkl_add_fuzz_target builds it in either of two
# ways:
#
# - ZKL_FUZZ=ON (a clang tree, scripts/build fuzz): everything is compiled
#   with libFuzzer's coverage hooks, the target is linked with libFuzzer, and
#   the CTest test "fuzz.<name>" (labels "fuzz;slow") runs it for
#   ZKL_FUZZ_SECONDS seconds, starting from the seeds. New inputs go into a
#   scratch corpus in the build tree; a crashing input is written next to it
#   as crash-<hash> (see the test's output).
# - otherwise (the normal and the sanitizer trees): the target is linked with
#   a small replay driver, and the CTest test "fuzz_replay.<name>" runs every
#   seed once, so that the seeds (crash cases kept there included) and the
#   target itself stay sound in the ordinary test run.
#
#   zkl_add_fuzz_target(<name> SOURCES <files...> [LIBS <libs...>]
#                       [CORPUS <dir>] [ARGS <extra libFuzzer options...>])
#
# CORPUS defaults to corpus/<name> beside the calling CMakeLists.txt.

option(ZKL_FUZZ "Build the fuzz targets with libFuzzer (needs clang)" OFF)
set(ZKL_FUZZ_SECONDS 30 CACHE STRING "Length of one fuzz run in seconds")

if(ZKL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZKL_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  # coverage feedback from every library the targets link
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

add_custom_target(zkl_fuzz)
set(ZKL_FUZZ_REPLAY_MAIN ${CMAKE_CURRENT_LIST_DIR}/fuzz_replay_main.cpp)

function(zkl_add_fuzz_target name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS;ARGS" ${ARGN})
  if(NOT F_CORPUS)
    set(F_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  endif()
  if(ZKL_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${name} ${F_SOURCES} ${ZKL_FUZZ_REPLAY_MAIN})
  endif()
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  add_dependencies(zkl_fuzz ${name})

  if(ZKL_FUZZ)
    set(scratch ${CMAKE_CURRENT_BINARY_DIR}/${name}.corpus)
    file(MAKE_DIRECTORY ${scratch})
    add_test(NAME fuzz.${name}
             COMMAND $<TARGET_FILE:${name}> -max_total_time=${ZKL_FUZZ_SECONDS}
                     -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
                     -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/${name}- ${F_ARGS}
                     ${scratch} ${F_CORPUS})
    set_tests_properties(fuzz.${name} PROPERTIES LABELS "fuzz;slow"
                         TIMEOUT 600)
  else()
    add_test(NAME fuzz_replay.${name} COMMAND $<TARGET_FILE:${name}> ${F_CORPUS})
    set_tests_properties(fuzz_replay.${name} PROPERTIES LABELS "fuzz_replay")
  endif()
endfunction()
