velmora_bench(sfs2x_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sfs2x_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/CountedNew.cpp
  LIBS velmora_sfs2x_codec)
