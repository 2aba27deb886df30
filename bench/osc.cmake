# Downloading disturbance records from the simulated relay paced at the line's
# speed, over USB and over MODBUS, against the line time of what was exchanged.
add_executable(osc_bench ${CMAKE_CURRENT_SOURCE_DIR}/osc_bench.cpp ${PROJECT_SOURCE_DIR}/tests/support/RelaysimProcess.cpp)
target_link_libraries(osc_bench PRIVATE ravik_monitor benchmark::benchmark)
target_include_directories(osc_bench PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(osc_bench PRIVATE RELAYSIM_PROGRAM="$<TARGET_FILE:relaysim>"
                                             RAVIK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_dependencies(osc_bench relaysim)
