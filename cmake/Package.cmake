# The Debian package, built by scripts/package.sh with CPack. Its dependencies
# on shared libraries come from dpkg-shlibdeps; what the program loads by name
# at run time (Qt's platform and image plugins, GStreamer elements, the MIDI
# soundfont, xdg-open, the fonts its windows name) is listed here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vuridev)
set(CPACK_PACKAGE_VERSION ${VURIDEV_PRODUCT_VERSION})
set(CPACK_PACKAGE_VENDOR "Brenk Software")
set(CPACK_PACKAGE_CONTACT "Brenk Software <vuridev@brenk-software.de>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "slide-show player for picture series (PQS Vuridev)")
set(CPACK_PACKAGE_DESCRIPTION
  "PQS Vuridev plays picture series kept as folders full screen, each change
animated by one of thirty transition effects, with automatic advance,
thumbnails, picture information and looping background music. Its user
interface is German. Sample series and sounds are included.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VURIDEV_WEB_ADDRESS})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qt6-qpa-plugins, qt6-wayland, qt6-image-formats-plugins, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, timgm6mb-soundfont, xdg-utils, fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "gstreamer1.0-plugins-ugly, gstreamer1.0-libav, gstreamer1.0-pulseaudio")
include(CPack)
