# Disturbance records from outside: sample blocks from the device, saved
# configuration and information texts from the disk.
ravik_fuzzer(osc_records_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/osc_records_fuzzer.cpp
                                        ${PROJECT_SOURCE_DIR}/monitor/ComtradeText.cpp
                              LIBS ravik_platform)
target_include_directories(osc_records_fuzzer PRIVATE ${PROJECT_SOURCE_DIR})
