# The application object (start-up, screens) and the autoplay that drives the game by touches.
if(TARGET velmora_frame AND TARGET velmora_engine)
  velmora_library(velmora_appdelegate
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/AppDelegate.cpp
      ${CMAKE_CURRENT_LIST_DIR}/Autoplay.cpp
      ${CMAKE_CURRENT_LIST_DIR}/UserFolders.cpp
    LIBS velmora_screens velmora_singletons velmora_engine)
endif()
