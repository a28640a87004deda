# Cross-build for 32-bit Windows with Debian's mingw-w64 (posix thread model, so
# std::thread and std::mutex work through winpthreads).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KESTRAVA_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)

# Windows test programs run under Wine's 32-bit loader (Debian's wine32:i386,
# kept outside PATH). Whether this machine can start it at all is checked
# when the tests run (the Wine prefix test), where a failure says why.
find_program(KESTRAVA_WINE32 NAMES wine PATHS /usr/lib/wine NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(KESTRAVA_WINE32)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTRAVA_WINE32})
endif()
