# Outside input of the settings model, the link, the device operations and the
# simulated relay: Config.ini, settings items and whole settings files, the
# device description parsers, the reply dispatchers, the receiver and the
# relay's request parsers.
ravik_fuzzer(config_ini_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/config_ini_fuzzer.cpp LIBS ravik_link)
ravik_fuzzer(settings_item_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/settings_item_fuzzer.cpp LIBS ravik_settings)
ravik_fuzzer(settings_model_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/settings_model_fuzzer.cpp LIBS ravik_settings)
ravik_fuzzer(description_parsers_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/description_parsers_fuzzer.cpp LIBS ravik_app)
ravik_fuzzer(dispatchers_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/dispatchers_fuzzer.cpp LIBS ravik_app)
ravik_fuzzer(link_receiver_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/link_receiver_fuzzer.cpp LIBS ravik_link)
ravik_fuzzer(relay_request_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/relay_request_fuzzer.cpp LIBS ravik_relaysim)
foreach(target dispatchers_fuzzer relay_request_fuzzer)
  target_compile_definitions(${target} PRIVATE RAVIK_FIXTURE_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
endforeach()
ravik_fuzzer(text_flaw_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/text_flaw_fuzzer.cpp LIBS ravik_settings)
ravik_fuzzer(hand_over_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/hand_over_fuzzer.cpp LIBS ravik_app)
