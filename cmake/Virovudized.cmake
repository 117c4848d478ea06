# virovudized_module(NAME [DEPS public...] [PRIVATE_DEPS private...])
# A module folder holds include/ (its public header) and src/ (everything else). A module
# without sources yet is an interface library over its headers.
function(virovudized_module name)
  cmake_parse_arguments(M "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                       PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name} INTERFACE ${M_DEPS})
  endif()
endfunction()

# virovudized_unit_test(NAME SOURCES ... LIBS ...): a GoogleTest program whose tests CTest runs
# under the label "unit" (the sanitizer build runs exactly those).
function(virovudized_unit_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  set(labels unit ${T_LABELS})
  set(environment "")
  if(WIN32)
    # Archives made natively beforehand (see tests/support/zip_builder.hpp), named as Wine sees them.
    set(environment ENVIRONMENT "VIROVUDIZED_ARCHIVE_FIXTURES=Z:${CMAKE_BINARY_DIR}/fixtures")
  endif()
  gtest_discover_tests(${name} PROPERTIES LABELS "${labels}" ${environment} DISCOVERY_TIMEOUT 60)
endfunction()

# virovudized_e2e_test(NAME SOURCES ... LIBS ...): runs the built executable; label "e2e".
function(virovudized_e2e_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  add_dependencies(${name} virovudized-cli)
  target_compile_definitions(${name} PRIVATE VIROVUDIZED_CLI_PATH="$<TARGET_FILE:virovudized-cli>")
  gtest_discover_tests(${name} PROPERTIES LABELS e2e DISCOVERY_TIMEOUT 60)
endfunction()

# virovudized_benchmark(NAME SOURCES ... LIBS ...): a Google Benchmark program, never run by CTest.
function(virovudized_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  if(TARGET benchmark::benchmark AND NOT VIROVUDIZED_SANITIZE AND NOT VIROVUDIZED_FUZZ)
    add_executable(${name} ${B_SOURCES})
    target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  endif()
endfunction()

# virovudized_fuzzer(NAME SOURCES ... LIBS ...): a target that feeds one input at a time to
# LLVMFuzzerTestOneInput. With VIROVUDIZED_FUZZ it is a libFuzzer program; otherwise it replays every
# file of its corpus (corpus/NAME beside the calling CMakeLists.txt) as a CTest test labelled "unit",
# so inputs that once crashed stay checked by every build. The target "fuzzers" builds them all.
function(virovudized_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  if(VIROVUDIZED_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    if(NOT TARGET fuzzers)
      add_custom_target(fuzzers)
    endif()
    add_dependencies(fuzzers ${name})
  else()
    target_sources(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/replay_main.cpp)
    add_test(NAME FuzzCorpus.${name} COMMAND ${name} ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
    set_tests_properties(FuzzCorpus.${name} PROPERTIES LABELS unit)
  endif()
endfunction()

include(GoogleTest)
