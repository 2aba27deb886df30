# Reading arbitrary text into a document and writing it back.
ravik_fuzzer(xml_parse_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/xml_parse_fuzzer.cpp LIBS ravik_xml)
