# Long disturbance-record lists: refreshed from the simulated relay at 921600
# baud against the line time, and filled from a reply against its parse.
add_executable(osc_list_bench ${CMAKE_CURRENT_SOURCE_DIR}/osc_list_bench.cpp ${PROJECT_SOURCE_DIR}/tests/support/RelaysimProcess.cpp)
target_link_libraries(osc_list_bench PRIVATE ravik_monitor benchmark::benchmark)
target_include_directories(osc_list_bench PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(osc_list_bench PRIVATE RELAYSIM_PROGRAM="$<TARGET_FILE:relaysim>"
                                                  RAVIK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_dependencies(osc_list_bench relaysim)
