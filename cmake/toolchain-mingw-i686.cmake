# Cross-build for 32-bit Windows with Debian's mingw-w64 (posix thread model, so
# std::thread and std::mutex work through winpthreads).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KESTRAVA_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
