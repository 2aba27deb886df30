# The event recorder's readers of device and file input: the description, an
# EVENTS document, the count reply and one MODBUS record.
if(TARGET ravik_monitor)
  ravik_fuzzer(event_log_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/event_log_fuzzer.cpp LIBS ravik_monitor)
endif()
