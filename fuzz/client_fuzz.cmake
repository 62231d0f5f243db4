# libFuzzer targets for what the client reads from outside: the remote and dynamic
# configurations, the property-list reader and every extension response through the dispatcher.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(STATUS "client fuzz targets need clang; skipped")
  return()
endif()

# Coverage feedback inside the libraries under test, not just the entry points (the sanitizers
# reach them through VELMORA_FUZZ's global flags).
foreach(lib velmora_gameconfig velmora_net velmora_engine)
  target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link)
endforeach()

add_library(velmora_client_fuzz_entries STATIC ${CMAKE_CURRENT_LIST_DIR}/ClientFuzzEntries.cpp)
target_include_directories(velmora_client_fuzz_entries PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_options(velmora_client_fuzz_entries PRIVATE -fsanitize=fuzzer-no-link)
target_link_libraries(velmora_client_fuzz_entries PUBLIC velmora_net velmora_engine velmora_gameconfig)

foreach(target remote_config_fuzz dynamic_config_fuzz plist_fuzz response_fuzz match_record_fuzz)
  add_executable(${target} ${CMAKE_CURRENT_LIST_DIR}/${target}.cpp)
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${target} PRIVATE velmora_client_fuzz_entries)
endforeach()
