# What `cmake --install` lays out and what CPack puts in the .deb: the two programs, the
# generated assets, a desktop entry with its icon and the manual pages.
include(GNUInstallDirs)

set(VELMORA_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

foreach(program velmora velmora-server)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# The programs look for the assets in ../share/velmora/assets from their own folder.
install(DIRECTORY ${VELMORA_ASSET_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/velmora/assets
  PATTERN ".generated" EXCLUDE
  PATTERN "icons" EXCLUDE)
install(FILES ${VELMORA_PACKAGING_DIR}/velmora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The AppStream id is reverse-DNS; the release line carries the version.
set(VERSION ${PROJECT_VERSION})
configure_file(${VELMORA_PACKAGING_DIR}/velmora.metainfo.xml ${PROJECT_BINARY_DIR}/io.velmora.Velmora.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/io.velmora.Velmora.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 24 32 48 64 128 256 512)
  install(FILES ${VELMORA_ASSET_DIR}/icons/${size}x${size}/velmora.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${VELMORA_PACKAGING_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velmora)

# Manual pages carry the version and are compressed, as Debian keeps them.
set(man_pages)
foreach(page velmora.6 velmora-server.6)
  set(VERSION ${PROJECT_VERSION})
  configure_file(${VELMORA_PACKAGING_DIR}/${page} ${PROJECT_BINARY_DIR}/man/${page} @ONLY)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/${page}.gz
    COMMAND gzip -9nf -k ${PROJECT_BINARY_DIR}/man/${page}
    DEPENDS ${PROJECT_BINARY_DIR}/man/${page}
    VERBATIM)
  list(APPEND man_pages ${PROJECT_BINARY_DIR}/man/${page}.gz)
endforeach()
add_custom_target(velmora_man ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Velmora developers")
set(CPACK_PACKAGE_CONTACT "The Velmora developers <velmora@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Chắn, the Vietnamese 100-card game, online or against the computer")
set(CPACK_PACKAGE_DESCRIPTION "Velmora plays Chắn (bí tứ) with the 100-card deck on a game server, or \
against bots on its own bundled velmora-server when no server address is configured.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies are the Debian packages of the shared libraries the programs link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://velmora.invalid/")
include(CPack)
