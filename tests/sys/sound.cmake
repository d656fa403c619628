# Sound tests; added to test_sys. They play into a recording fake sink.
target_sources(test_sys PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/TestSoundSink.cpp ${CMAKE_CURRENT_LIST_DIR}/TestSoundSink.h
  ${CMAKE_CURRENT_LIST_DIR}/TestSoundMedia.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TestSoundShowMusic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TestSoundWave.cpp
)
