# libFuzzer targets for the server's request handlers and the content server's request parsing
# (clang only). Their entry points are replayed on the seeds by the server tests.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(STATUS "server fuzz targets need clang; skipped")
  return()
endif()

# Coverage feedback inside the server, the tables and the rules, not just the entry points.
foreach(lib velmora_server_core velmora_match velmora_rules)
  target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link
    -fsanitize-ignorelist=${CMAKE_CURRENT_LIST_DIR}/rapidjson-ubsan.ignorelist)
endforeach()

foreach(target server_requests_fuzz content_requests_fuzz match_log_fuzz)
  add_executable(${target}
    ${CMAKE_CURRENT_LIST_DIR}/${target}.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ServerFuzzEntries.cpp)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined
    -fsanitize-ignorelist=${CMAKE_CURRENT_LIST_DIR}/rapidjson-ubsan.ignorelist)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${target} PRIVATE velmora_match)
endforeach()
