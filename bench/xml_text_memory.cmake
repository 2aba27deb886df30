# What reading XML text really takes: the peak memory of reading texts that
# make far more nodes than the budget holds, each in a process of its own.
add_executable(xml_text_memory_bench ${CMAKE_CURRENT_SOURCE_DIR}/xml_text_memory_bench.cpp)
target_link_libraries(xml_text_memory_bench PRIVATE ravik_xml)
target_include_directories(xml_text_memory_bench PRIVATE ${PROJECT_SOURCE_DIR})
