# Off-screen drawing speed of the engine on SDL against bare SDL loops.
if(TARGET velmora_engine_sdl AND TARGET velmora_frame AND TARGET velmora_singletons)
  velmora_bench(render_bench
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/render_bench.cpp
      ${PROJECT_SOURCE_DIR}/app/Gallery.cpp
    LIBS velmora_engine_sdl velmora_frame velmora_singletons)
  target_compile_definitions(render_bench PRIVATE VELMORA_ASSET_DIR="${VELMORA_ASSET_DIR}")
endif()
