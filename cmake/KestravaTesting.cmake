# kestrava_test(name SOURCES a.cpp ... LIBS lib ... [GUI] [TIMEOUT seconds])
# One GoogleTest executable. Its main() (tests/support) creates the Qt
# application object, so the test thread is the main thread of the hand-offs.
# GUI tests get a QApplication on the offscreen platform. Each test has 120
# seconds unless TIMEOUT says otherwise.
function(kestrava_test name)
  cmake_parse_arguments(KT "GUI" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT KT_TIMEOUT)
    set(KT_TIMEOUT 120)
  endif()
  add_executable(${name} ${KT_SOURCES})
  kestrava_warnings(${name})
  if(KT_GUI)
    target_link_libraries(${name} PRIVATE kestrava_testmain_gui)
  else()
    target_link_libraries(${name} PRIVATE kestrava_testmain)
  endif()
  target_link_libraries(${name} PRIVATE ${KT_LIBS} GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               TIMEOUT ${KT_TIMEOUT})
endfunction()
