# Reading and writing all settings of the fixture through the real program
# against the simulated relay paced at the line speed, over both links, with
# the program's own windows.
# It starts the relay through the tests' support library.
if(NOT TARGET ravik_test_support)
  return()
endif()
find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_executable(exchange_bench ${CMAKE_CURRENT_SOURCE_DIR}/exchange_bench.cpp)
target_link_libraries(exchange_bench PRIVATE ravik_program ravik_test_support Qt6::Widgets benchmark::benchmark)
target_compile_definitions(exchange_bench PRIVATE RAVIK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
