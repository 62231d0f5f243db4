# The velmora program: the game on SDL, a window or off-screen screenshots.
if(TARGET velmora_engine_sdl AND TARGET velmora_frame AND TARGET velmora_singletons AND TARGET velmora_appdelegate)
  find_package(CLI11 REQUIRED CONFIG)
  velmora_executable(velmora
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/main.cpp
      ${CMAKE_CURRENT_LIST_DIR}/DriverHands.cpp
      ${CMAKE_CURRENT_LIST_DIR}/Gallery.cpp
      ${CMAKE_CURRENT_LIST_DIR}/GameRun.cpp
    LIBS velmora_engine_sdl velmora_frame velmora_singletons velmora_appdelegate CLI11::CLI11)
  target_compile_definitions(velmora PRIVATE VELMORA_DEFAULT_ASSET_DIR="${VELMORA_ASSET_DIR}"
    VELMORA_BUILD_SERVER_PROGRAM="$<$<TARGET_EXISTS:velmora-server>:$<TARGET_FILE:velmora-server>>")
  # The asset generator's folder is read after this one; look for it once everything is read.
  function(velmora_app_wants_assets)
    if(TARGET velmora_assets)
      add_dependencies(velmora velmora_assets)
    endif()
    # Play against the computer runs the server of the same build.
    if(TARGET velmora-server)
      add_dependencies(velmora velmora-server)
    endif()
  endfunction()
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL velmora_app_wants_assets)
endif()
