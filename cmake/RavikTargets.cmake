# Small helpers shared by the folders' CMakeLists.

# ravik_library(name SOURCES ... [LIBS ...]): one static library per subsystem.
function(ravik_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  # Headers are named from the project root ("app/UnitMain.h"), so units of the
  # same name in different folders never mix.
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# ravik_test(name SOURCES ... [LIBS ...]): a GoogleTest program registered with ctest.
# Tests run offscreen and with the program folder pointed at a temporary place.
function(ravik_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE RAVIK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  include(GoogleTest)
  # Sanitizer builds run several times slower.
  set(test_timeout 120)
  if(SANITIZE)
    set(test_timeout 600)
  endif()
  # Parameterised cases are listed by their own names (or index), never by a
  # print of the parameter, so ctest names stay short and the same every run.
  gtest_discover_tests(${name}
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT ${test_timeout})
endfunction()
