# The reader's decoding and scanning: chunk borders must never show.
ravik_fuzzer(xml_reader_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/xml_reader_fuzzer.cpp LIBS ravik_xml)
