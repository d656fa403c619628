# Installation: the program folder as the build puts it together beside the
# program (program, HD Photo and JPEG XL helpers, sample pictures and sounds,
# logo, the program's picture) goes whole to PREFIX/lib/vuridev, since the
# program finds all of it beside itself; PREFIX/bin/vuridev is a relative link
# to it, so the tree can be moved (DESTDIR, a package) and the link still leads
# there. The desktop gets a Desktop Entry, the icons in the hicolor theme and
# the AppStream metadata.
include(GNUInstallDirs)

set(VURIDEV_PROGRAM_DIR lib/vuridev)
set(VURIDEV_APP_ID de.brenk_software.Vuridev)

install(TARGETS vuridev vuridev-hdphoto vuridev-jxl RUNTIME DESTINATION ${VURIDEV_PROGRAM_DIR})

# The sanitizer build does not draw the sample pictures (tools/CMakeLists.txt),
# so there they are left out instead of failing the installation.
if(VURIDEV_SANITIZE)
  set(VURIDEV_SAMPLES_OPTIONAL OPTIONAL)
endif()
install(DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/Bilder
  DESTINATION ${VURIDEV_PROGRAM_DIR} ${VURIDEV_SAMPLES_OPTIONAL})
install(FILES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/_logo.jpg
  DESTINATION ${VURIDEV_PROGRAM_DIR} ${VURIDEV_SAMPLES_OPTIONAL})
install(DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/Sound DESTINATION ${VURIDEV_PROGRAM_DIR})
install(FILES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/vuridev.png DESTINATION ${VURIDEV_PROGRAM_DIR})

# The link is made in the build tree and installed as a link.
file(RELATIVE_PATH VURIDEV_LINK_TARGET "/prefix/${CMAKE_INSTALL_BINDIR}"
  "/prefix/${VURIDEV_PROGRAM_DIR}/vuridev")
set(VURIDEV_LINK ${CMAKE_BINARY_DIR}/install-link/vuridev)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install-link)
file(CREATE_LINK ${VURIDEV_LINK_TARGET} ${VURIDEV_LINK} SYMBOLIC)
install(FILES ${VURIDEV_LINK} DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/${VURIDEV_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# For unattended shows, shipped but not enabled: a Desktop Entry to copy into
# the autostart folder, and a systemd user unit that starts the program again
# when it ends.
install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/${VURIDEV_APP_ID}-autostart.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/vuridev)
configure_file(${PROJECT_SOURCE_DIR}/resources/desktop/vuridev.service.in
  ${CMAKE_BINARY_DIR}/desktop/vuridev.service @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/desktop/vuridev.service DESTINATION lib/systemd/user)
configure_file(${PROJECT_SOURCE_DIR}/resources/desktop/${VURIDEV_APP_ID}.metainfo.xml.in
  ${CMAKE_BINARY_DIR}/desktop/${VURIDEV_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/desktop/${VURIDEV_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${VURIDEV_ICON_THEME_FOLDER}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
