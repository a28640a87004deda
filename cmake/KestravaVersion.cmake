# The one version of Kestrava: project(VERSION) in the top CMakeLists.txt.
# Everything that shows a version takes it from here:
#   kestrava_version   an interface library whose include folder holds the
#                      generated KestravaVersion.h (the plug-in's version
#                      text, kestrava-host --version);
#   the Windows version resource of Kestrava.dll (src/plugin);
#   the packages (cmake/KestravaPackaging.cmake) and the manual page.
set(KESTRAVA_VERSION "${PROJECT_VERSION}")
foreach(part MAJOR MINOR PATCH TWEAK)
  set(KESTRAVA_VERSION_${part} "${PROJECT_VERSION_${part}}")
  if(KESTRAVA_VERSION_${part} STREQUAL "")
    set(KESTRAVA_VERSION_${part} 0)
  endif()
endforeach()

set(kestrava_version_dir ${PROJECT_BINARY_DIR}/generated/version)
configure_file(${CMAKE_CURRENT_LIST_DIR}/templates/KestravaVersion.h.in
               ${kestrava_version_dir}/KestravaVersion.h @ONLY)
# The layers take the folder itself (the plug-in's header includes the file),
# so that no layer links a library from outside the layer list.
set(KESTRAVA_VERSION_INCLUDE_DIR ${kestrava_version_dir})
add_library(kestrava_version INTERFACE)
target_include_directories(kestrava_version INTERFACE ${kestrava_version_dir})
