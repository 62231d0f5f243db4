velmora_bench(sfs2x_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sfs2x_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/CountedNew.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DecodeAnchor.cpp
  LIBS velmora_sfs2x_codec)

# Earlier decoders to run beside this one: the build before the arena decoder and the one before
# values moved into the arena. Each commit's codec is taken from git at configure time and
# compiled into a namespace of its own; a commit git cannot give (a shallow clone) is skipped.
set(VELMORA_BENCH_ANCHORS "e980693;2275645" CACHE STRING "Commits whose decoder sfs2x_bench runs as anchors")
foreach(commit IN LISTS VELMORA_BENCH_ANCHORS)
  string(MAKE_C_IDENTIFIER "${commit}" id)
  set(dir ${PROJECT_BINARY_DIR}/bench-anchors/${id})
  set(codec ${dir}/platform/sfs2x/codec)
  if(NOT EXISTS ${codec}/Serializer.cpp)
    file(MAKE_DIRECTORY ${dir})
    execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} archive --format=tar -o ${dir}/codec.tar ${commit} platform/sfs2x/codec
      RESULT_VARIABLE archived OUTPUT_QUIET ERROR_QUIET)
    if(archived EQUAL 0)
      execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf codec.tar WORKING_DIRECTORY ${dir})
    endif()
  endif()
  if(NOT EXISTS ${codec}/Serializer.cpp)
    message(STATUS "sfs2x_bench: no codec at ${commit}; that anchor is skipped")
    continue()
  endif()
  add_library(sfs2x_anchor_${id} OBJECT ${CMAKE_CURRENT_LIST_DIR}/DecodeAnchor.cpp
    ${codec}/ByteArray.cpp ${codec}/SFSArray.cpp ${codec}/SFSDataType.cpp ${codec}/SFSDataWrapper.cpp
    ${codec}/SFSObject.cpp ${codec}/Serializer.cpp)
  target_include_directories(sfs2x_anchor_${id} BEFORE PRIVATE ${dir} ${PROJECT_SOURCE_DIR})
  target_compile_definitions(sfs2x_anchor_${id} PRIVATE velmora=velmora_anchor_${id} DECODE_ANCHOR_NAME="${commit}")
  target_sources(sfs2x_bench PRIVATE $<TARGET_OBJECTS:sfs2x_anchor_${id}>)
endforeach()
