# The ini file reader (Config.ini, Path.ini): any bytes read, written back and read again.
ravik_fuzzer(platform_ini_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/platform_ini_fuzzer.cpp LIBS ravik_platform)
