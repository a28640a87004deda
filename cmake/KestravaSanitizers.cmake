# Sanitizers apply to every target of the build tree.
if(KESTRAVA_SANITIZE AND KESTRAVA_TSAN)
  message(FATAL_ERROR "KESTRAVA_SANITIZE and KESTRAVA_TSAN cannot be combined")
endif()
if(KESTRAVA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(KESTRAVA_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
# The fuzz build compiles the layer libraries with libFuzzer's coverage
# instrumentation (kestrava_layer); every program that links them needs the
# sanitizer runtime that defines the coverage callbacks.
if(KESTRAVA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KESTRAVA_FUZZ needs clang++ (libFuzzer)")
  endif()
  add_link_options(-fsanitize=fuzzer-no-link)
endif()
