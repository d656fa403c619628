# Dialog tests; added to test_ui.
target_sources(test_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ModalAnswers.h
  ${CMAKE_CURRENT_LIST_DIR}/StandInOpener.h
  ${CMAKE_CURRENT_LIST_DIR}/TestOptions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TestOptionsSpinEdit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TestHelp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TestInfo.cpp
)
