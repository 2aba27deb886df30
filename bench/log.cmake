# Reading 1,000 events from the simulated relay paced at the line's speed,
# over USB and over MODBUS, against the line time of what was exchanged.
if(TARGET ravik_test_support)
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  add_executable(log_bench ${CMAKE_CURRENT_SOURCE_DIR}/log_bench.cpp)
  target_link_libraries(log_bench PRIVATE ravik_monitor ravik_test_support Qt6::Widgets benchmark::benchmark)
  target_compile_definitions(log_bench PRIVATE RAVIK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
