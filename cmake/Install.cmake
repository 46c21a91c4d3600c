# What `cmake --install` puts where, and the Debian package CPack makes of it:
#   bin/schoolhero
#   share/schoolhero/assets/        (found from bin/ through ../share/schoolhero/assets)
#   share/applications/schoolhero.desktop
#   share/icons/hicolor/scalable/apps/schoolhero.svg
#   share/doc/schoolhero/           (the read-me, the assets' credits and licences)
include(GNUInstallDirs)

install(TARGETS schoolhero RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${SH_ROOT}/assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/schoolhero/assets
  PATTERN "README.md" EXCLUDE)
install(FILES ${SH_ROOT}/packaging/schoolhero.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${SH_ROOT}/packaging/schoolhero.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${SH_ROOT}/README.md ${SH_ROOT}/assets/CREDITS ${SH_ROOT}/assets/fonts/OFL.txt
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/schoolhero)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME schoolhero)
set(CPACK_PACKAGE_VENDOR "School Hero team")
set(CPACK_PACKAGE_CONTACT "School Hero team <games@studio.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Third-person action game: a brave girl, a busy school, ten adventures")
set(CPACK_PACKAGE_INSTALL_DIRECTORY schoolhero)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://studio.example")
# The libraries the game links come from the binary itself.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
