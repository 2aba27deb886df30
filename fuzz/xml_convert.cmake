# Text conversions of the XML library: Base64 decoding and UTF-8 <-> code page 1251.
ravik_fuzzer(xml_convert_base64_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/xml_convert_base64.cpp LIBS ravik_xml)
ravik_fuzzer(xml_convert_codepage_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/xml_convert_codepage.cpp LIBS ravik_xml)
