# libFuzzer targets for the SFS2X object decoder and the packet reader, clear and encrypted (clang only).
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(STATUS "sfs2x fuzz targets need clang; skipped")
  return()
endif()

# Coverage feedback inside the codec itself, not just the entry points.
target_compile_options(velmora_sfs2x_codec PRIVATE -fsanitize=fuzzer-no-link)

foreach(target sfs2x_object_fuzz sfs2x_packet_fuzz sfs2x_cipher_fuzz)
  add_executable(${target}
    ${CMAKE_CURRENT_LIST_DIR}/${target}.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Sfs2xFuzzEntries.cpp)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${target} PRIVATE velmora_sfs2x_codec)
endforeach()
