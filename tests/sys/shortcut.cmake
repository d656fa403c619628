# Shortcut tests; added to test_sys.
# The shortcut tests start the written entries through GLib's own launcher.
pkg_check_modules(VURIDEV_GIO_UNIX REQUIRED IMPORTED_TARGET gio-unix-2.0)
target_sources(test_sys PRIVATE ${CMAKE_CURRENT_LIST_DIR}/TestShortcut.cpp)
target_link_libraries(test_sys PRIVATE PkgConfig::VURIDEV_GIO_UNIX)
