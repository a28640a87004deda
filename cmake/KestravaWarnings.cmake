# kestrava_warnings(target): the project's warning set on one target.
function(kestrava_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wcast-align -Wdouble-promotion -Wformat=2
    -Wimplicit-fallthrough -Wmissing-declarations)
  if(KESTRAVA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
    # g++ 12 at -O3 reports out-of-bounds and overlapping copies inside
    # std::vector and std::string that cannot happen (known false positives
    # of that release's middle end). They stay visible as warnings but do not
    # fail a warnings-as-errors Release build.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${target} PRIVATE
        -Wno-error=stringop-overflow -Wno-error=stringop-overread
        -Wno-error=array-bounds -Wno-error=restrict)
    endif()
  endif()
endfunction()

# kestrava_layer(name [PUBLIC_LIBS ...] [PRIVATE_LIBS ...] [POSIX_SOURCES ...]
#                [WIN32_LIBS ...] [SKIP_DIRS ...])
# A layer's static library from every .cpp file in the calling folder and its
# subfolders, except subfolders that are layers of their own (KESTRAVA_LAYERS)
# and the SKIP_DIRS (relative to the folder: programs, the plug-in's export).
# Include paths are rooted at src/ ("net/ICQSock.h").
# Operating-system parts: sources in a win/ subfolder are built for Windows
# only; the POSIX_SOURCES (names relative to the folder) for the others only.
# WIN32_LIBS are linked privately on Windows.
function(kestrava_layer name)
  cmake_parse_arguments(KL "" "" "PUBLIC_LIBS;PRIVATE_LIBS;POSIX_SOURCES;WIN32_LIBS;SKIP_DIRS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(layer IN LISTS KESTRAVA_LAYERS)
    set(layer ${PROJECT_SOURCE_DIR}/${layer})
    cmake_path(IS_PREFIX CMAKE_CURRENT_SOURCE_DIR ${layer} NORMALIZE below)
    if(below AND NOT layer STREQUAL CMAKE_CURRENT_SOURCE_DIR)
      list(APPEND KL_SKIP_DIRS ${layer})
    endif()
  endforeach()
  foreach(skip IN LISTS KL_SKIP_DIRS)
    cmake_path(ABSOLUTE_PATH skip BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    foreach(source IN LISTS sources)
      cmake_path(IS_PREFIX skip ${source} NORMALIZE inside)
      if(inside)
        list(REMOVE_ITEM sources ${source})
      endif()
    endforeach()
  endforeach()
  if(WIN32)
    foreach(posix IN LISTS KL_POSIX_SOURCES)
      list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${posix})
    endforeach()
    list(APPEND KL_PRIVATE_LIBS ${KL_WIN32_LIBS})
  else()
    list(FILTER sources EXCLUDE REGEX "/win/[^/]*\\.cpp$")
  endif()
  if(NOT sources)
    # Headers only so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${KL_PUBLIC_LIBS})
    kestrava_register_layer_library(${name})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${KL_PUBLIC_LIBS} PRIVATE ${KL_PRIVATE_LIBS})
  kestrava_warnings(${name})
  kestrava_register_layer_library(${name})
endfunction()
