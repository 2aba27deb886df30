# What reading the binary form really takes: the peak memory of reading
# streams that ask for far more than the budget, each in a process of its own.
find_package(ZLIB REQUIRED)
add_executable(xml_binary_memory_bench ${CMAKE_CURRENT_SOURCE_DIR}/xml_binary_memory_bench.cpp)
target_link_libraries(xml_binary_memory_bench PRIVATE ravik_xml ZLIB::ZLIB)
target_include_directories(xml_binary_memory_bench PRIVATE ${PROJECT_SOURCE_DIR})
