# kestrava_fuzzer(name SOURCES ... LIBS ...)
# One fuzz target of the calling folder: the harness SOURCES (which define
# LLVMFuzzerTestOneInput) over the LIBS they exercise. Its saved inputs are
# in corpus/<name>/ next to it: the seeds, and every input that found a fault.
#   Fuzz build (KESTRAVA_FUZZ, clang++): the libFuzzer program <name>.
#   Test build: <name>_replay, the harness under replay_main.cpp, and the
#   test Fuzz.<name>.Corpus, which runs every saved input once, so that a
#   fault that was fixed stays fixed.
function(kestrava_fuzzer name)
  cmake_parse_arguments(KF "" "" "SOURCES;LIBS" ${ARGN})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  if(NOT IS_DIRECTORY ${corpus})
    message(FATAL_ERROR "${name}: no saved inputs in ${corpus} (every fuzz target keeps its seeds there)")
  endif()
  if(KESTRAVA_FUZZ)
    set(exe ${name})
    add_executable(${exe} ${KF_SOURCES})
    target_compile_options(${exe} PRIVATE -fsanitize=fuzzer-no-link)
    target_link_options(${exe} PRIVATE -fsanitize=fuzzer)
  else()
    set(exe ${name}_replay)
    add_executable(${exe} ${KF_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    target_include_directories(${exe} SYSTEM PRIVATE ${KESTRAVA_FUZZ_REPLAY_INCLUDE})
    add_test(NAME Fuzz.${name}.Corpus COMMAND ${exe} ${corpus})
    set_tests_properties(Fuzz.${name}.Corpus PROPERTIES TIMEOUT 300)
  endif()
  target_include_directories(${exe} PRIVATE
    ${PROJECT_SOURCE_DIR}/fuzz ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
  target_link_libraries(${exe} PRIVATE ${KF_LIBS})
  kestrava_warnings(${exe})
endfunction()
