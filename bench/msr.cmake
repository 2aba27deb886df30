# One reading of the measurement window against the simulated relay paced at
# the line's speed, over both links, beside the line time of what it exchanged.
# It starts the relay through the tests' support library.
if(NOT TARGET ravik_test_support)
  return()
endif()
find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_executable(msr_bench ${CMAKE_CURRENT_SOURCE_DIR}/msr_bench.cpp)
target_link_libraries(msr_bench PRIVATE ravik_monitor ravik_test_support Qt6::Widgets benchmark::benchmark)
target_compile_definitions(msr_bench PRIVATE RAVIK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
