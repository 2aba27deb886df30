# Reading and writing a large settings-like document, beside libxml2 and pugixml.
find_package(LibXml2 REQUIRED)
find_package(pugixml REQUIRED)
add_executable(xml_bench ${CMAKE_CURRENT_SOURCE_DIR}/xml_bench.cpp)
target_link_libraries(xml_bench PRIVATE ravik_xml LibXml2::LibXml2 pugixml::pugixml benchmark::benchmark benchmark::benchmark_main)
