# The layers: folders of static libraries, each building only on the ones
# listed before it. The order is KESTRAVA_LAYERS (the top CMakeLists.txt);
# this file adds the folders and writes the map that the include-direction
# test checks every include and every link edge against.
#
# kestrava_add_layers(folder...)
#   Adds each folder (relative to the project root) in the order given and
#   remembers it. A folder whose library is not part of this build (the Qt
#   windows on Windows, the Win32 windows elsewhere) still has its place in
#   the order: its CMakeLists.txt returns early.
# kestrava_register_layer_library(target)
#   Called by kestrava_layer for the library of the calling folder.
#
# The map, written when the whole tree is configured, has one line per fact:
#   layer <folder>               in the order, lowest first
#   library <folder> <target>    a library declared by kestrava_layer
#   link <target> <dependency> <folder>
#                                a link edge of a layer library to another
#                                target of this project, declared in <folder>
#                                (imported targets and system libraries are
#                                left out)

function(kestrava_add_layers)
  foreach(folder IN LISTS ARGN)
    add_subdirectory(${folder})
    set_property(GLOBAL APPEND PROPERTY KESTRAVA_LAYER_FOLDERS ${folder})
  endforeach()
  # After the last folder of the tree (tests, benchmarks, fuzzers), so that
  # links to any target of the project can be told apart from system ones.
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR}
    CALL kestrava_write_layer_map ${PROJECT_BINARY_DIR}/kestrava-layers.txt)
endfunction()

function(kestrava_register_layer_library target)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY KESTRAVA_LAYER_LIBRARIES "${folder}|${target}")
  # The fuzz build gives libFuzzer coverage feedback from every layer the
  # fuzzers call, not only from the fuzzers' own sources.
  get_target_property(type ${target} TYPE)
  if(KESTRAVA_FUZZ AND NOT type STREQUAL "INTERFACE_LIBRARY")
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

function(kestrava_write_layer_map file)
  set(text "")
  get_property(folders GLOBAL PROPERTY KESTRAVA_LAYER_FOLDERS)
  foreach(folder IN LISTS folders)
    string(APPEND text "layer ${folder}\n")
  endforeach()
  get_property(libraries GLOBAL PROPERTY KESTRAVA_LAYER_LIBRARIES)
  set(links "")
  foreach(entry IN LISTS libraries)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 folder)
    list(GET entry 1 target)
    string(APPEND text "library ${folder} ${target}\n")
    set(deps "")
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(value ${target} ${property})
      if(value)
        list(APPEND deps ${value})
      endif()
    endforeach()
    foreach(dep IN LISTS deps)
      # A static library's private links reach its users as $<LINK_ONLY:x>.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" dep "${dep}")
      if(NOT TARGET ${dep})
        continue()
      endif()
      get_target_property(imported ${dep} IMPORTED)
      if(NOT imported)
        get_target_property(dep_dir ${dep} SOURCE_DIR)
        file(RELATIVE_PATH dep_folder ${PROJECT_SOURCE_DIR} ${dep_dir})
        list(APPEND links "link ${target} ${dep} ${dep_folder}\n")
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES links)
  string(JOIN "" links_text ${links})
  file(WRITE ${file} "${text}${links_text}")
endfunction()
