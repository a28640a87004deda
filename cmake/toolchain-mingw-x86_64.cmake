# Cross-build for 64-bit Windows with Debian's mingw-w64 (posix thread model, so
# std::thread and std::mutex work through winpthreads).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KESTRAVA_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${KESTRAVA_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KESTRAVA_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER  ${KESTRAVA_MINGW_PREFIX}-windres)
set(CMAKE_OBJDUMP      ${KESTRAVA_MINGW_PREFIX}-objdump CACHE FILEPATH "objdump of the target")

set(CMAKE_FIND_ROOT_PATH /usr/${KESTRAVA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ runtime, libgcc and winpthread go into each binary, so a DLL or test
# program needs nothing beside it but Windows' own libraries.
set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Windows test programs run under Wine's 64-bit loader (Debian keeps it
# outside PATH).
find_program(KESTRAVA_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(KESTRAVA_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTRAVA_WINE64})
endif()
