# The measurement window's readers of device replies: the configuration
# sections, the text value replies and the MODBUS presence and value decoders.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
ravik_fuzzer(msr_replies_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/msr_replies_fuzzer.cpp LIBS ravik_monitor Qt6::Widgets)
