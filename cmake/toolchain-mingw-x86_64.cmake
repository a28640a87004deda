# Cross-build for 64-bit Windows with Debian's mingw-w64 (posix thread model, so
# std::thread and std::mutex work through winpthreads).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KESTRAVA_MINGW_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)

# Windows test programs run under Wine's 64-bit loader (Debian keeps it
# outside PATH).
find_program(KESTRAVA_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(KESTRAVA_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTRAVA_WINE64})
endif()
