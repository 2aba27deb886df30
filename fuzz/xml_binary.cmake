# Reading arbitrary bytes as the binary form of a document and writing it back.
ravik_fuzzer(xml_binary_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/xml_binary_fuzzer.cpp LIBS ravik_xml)
