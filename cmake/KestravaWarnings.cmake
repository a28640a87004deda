# kestrava_warnings(target): the project's warning set on one target.
function(kestrava_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wcast-align -Wnull-dereference -Wdouble-promotion -Wformat=2
    -Wimplicit-fallthrough -Wmissing-declarations)
  if(KESTRAVA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
