# Desktop shortcut creation; added to vuridev_sys.
target_sources(vuridev_sys PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Shortcut.cpp ${CMAKE_CURRENT_LIST_DIR}/Shortcut.h
)
