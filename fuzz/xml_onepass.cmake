# The reader's one pass over plain elements against its step-by-step reading.
ravik_fuzzer(xml_onepass_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/xml_onepass_fuzzer.cpp LIBS ravik_xml)
