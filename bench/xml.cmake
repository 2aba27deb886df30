# Our XML library beside libxml2 and pugixml, on several real documents.
find_package(LibXml2 REQUIRED)
find_package(pugixml REQUIRED)
add_executable(xml_bench ${CMAKE_CURRENT_SOURCE_DIR}/xml_bench.cpp)
target_compile_definitions(xml_bench PRIVATE RAVIK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_libraries(xml_bench PRIVATE ravik_xml LibXml2::LibXml2 pugixml::pugixml benchmark::benchmark)
