# Options, help and program information dialogs; added to vuridev_ui.
target_sources(vuridev_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BorderlessDialog.cpp ${CMAKE_CURRENT_LIST_DIR}/BorderlessDialog.h
  ${CMAKE_CURRENT_LIST_DIR}/SpinEdit.cpp ${CMAKE_CURRENT_LIST_DIR}/SpinEdit.h
  ${CMAKE_CURRENT_LIST_DIR}/MarkupLabel.cpp ${CMAKE_CURRENT_LIST_DIR}/MarkupLabel.h
  ${CMAKE_CURRENT_LIST_DIR}/MarkupTaskDialog.cpp ${CMAKE_CURRENT_LIST_DIR}/MarkupTaskDialog.h
  ${CMAKE_CURRENT_LIST_DIR}/fDiashowOptions.cpp ${CMAKE_CURRENT_LIST_DIR}/fDiashowOptions.h
  ${CMAKE_CURRENT_LIST_DIR}/fHelp.cpp ${CMAKE_CURRENT_LIST_DIR}/fHelp.h
  ${CMAKE_CURRENT_LIST_DIR}/PQPInfo.cpp ${CMAKE_CURRENT_LIST_DIR}/PQPInfo.h
)

# The maker's web site shown in the program information dialog: the short form
# is displayed, the full form is opened.
set(VURIDEV_WEB_ADDRESS "https://www.brenk-software.de" CACHE STRING
  "Full address of the maker's web site, opened from the information dialog")
set(VURIDEV_WEB_ADDRESS_SHORT "www.brenk-software.de" CACHE STRING
  "Short form of the maker's web address, shown in the information dialog")
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/PQPInfo.cpp PROPERTIES COMPILE_DEFINITIONS
  "VURIDEV_WEB_ADDRESS=\"${VURIDEV_WEB_ADDRESS}\";VURIDEV_WEB_ADDRESS_SHORT=\"${VURIDEV_WEB_ADDRESS_SHORT}\"")
