# The client's singletons in their start-up order and the one reset the tests use.
velmora_library(velmora_singletons
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/Singletons.cpp
  LIBS velmora_net velmora_table)
if(TARGET velmora_engine)
  target_link_libraries(velmora_singletons PUBLIC velmora_engine)
  target_compile_definitions(velmora_singletons PRIVATE VELMORA_WITH_ENGINE=1)
endif()
if(TARGET velmora_services)
  target_link_libraries(velmora_singletons PUBLIC velmora_services)
  target_compile_definitions(velmora_singletons PRIVATE VELMORA_WITH_SERVICES=1)
endif()
