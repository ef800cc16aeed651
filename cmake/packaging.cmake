# Installing vballs and vballs-shell with their man pages, the demo game and
# VBALLS.COM, and a Debian package of them (cpack -G DEB).
include(GNUInstallDirs)

install(TARGETS vballs vballs-shell RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/vballs.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${PROJECT_SOURCE_DIR}/docs/vballs-shell.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(DIRECTORY ${CMAKE_BINARY_DIR}/demo-game/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/vballs/demo-game)
# The licence, where Debian's tools and a package's users look for it.
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vballs)
# The native DOS program, to copy into a game directory (cmake/dos_build.cmake).
if(VBALLS_DOS_COM)
  install(FILES ${VBALLS_DOS_COM} DESTINATION ${CMAKE_INSTALL_DATADIR}/vballs)
endif()
# The browser edition's site, for any static web server (cmake/web.cmake).
if(VBALLS_WEB_DIR)
  install(DIRECTORY ${VBALLS_WEB_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vballs/web)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vballs)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "front end of the DOS glass-breaking game VORTANO BALLS!")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Asks for the ball count, rewrites the game's settings, runs the game in DOSBox\n"
    "with its score files write-protected and puts every file back, with the sound\n"
    "and look of a DOS program of its time. Includes vballs-shell, the DOS commands\n"
    "RENAME, ERASE, ATTRIB and LOADHIGH for POSIX hosts, a demo game, and\n"
    "VBALLS.COM, the same launcher as a native DOS program.")
set(CPACK_PACKAGE_CONTACT "vballs maintainers <vballs@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# dpkg-shlibdeps names the libraries that the programs link; vballs-shell
# runs DOSBox by name.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "dosbox")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
