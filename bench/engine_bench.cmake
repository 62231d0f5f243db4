# Frame update and touch dispatch of the headless engine.
if(TARGET velmora_engine)
  velmora_bench(engine_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_bench.cpp LIBS velmora_engine)
endif()
