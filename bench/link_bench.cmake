# The server link: event capture and dispatch, and the parse cost of the busiest responses.
if(TARGET velmora_net)
  velmora_bench(link_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/link_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/CountedNew.cpp
    LIBS velmora_net)
endif()
