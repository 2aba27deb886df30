# The project tree's reading and rewriting of identity settings on any document text.
ravik_fuzzer(projects_identity_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/projects_identity_fuzzer.cpp
             LIBS ravik_projects)
