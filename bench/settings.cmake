# Opening configurations of many menus into the main window.
add_executable(settings_model_bench ${CMAKE_CURRENT_SOURCE_DIR}/settings_model_bench.cpp)
target_link_libraries(settings_model_bench PRIVATE ravik_app benchmark::benchmark benchmark::benchmark_main)
