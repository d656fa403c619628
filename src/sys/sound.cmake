# Wave sound and the media channel on GStreamer, and the show's music; added to
# vuridev_sys.
target_sources(vuridev_sys PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AudioOutput.cpp ${CMAKE_CURRENT_LIST_DIR}/AudioOutput.h
  ${CMAKE_CURRENT_LIST_DIR}/MediaPlayer.cpp ${CMAKE_CURRENT_LIST_DIR}/MediaPlayer.h
  ${CMAKE_CURRENT_LIST_DIR}/PQSound.cpp ${CMAKE_CURRENT_LIST_DIR}/PQSound.h
  ${CMAKE_CURRENT_LIST_DIR}/ShowMusic.cpp ${CMAKE_CURRENT_LIST_DIR}/ShowMusic.h
  ${CMAKE_CURRENT_LIST_DIR}/WaveChannel.cpp ${CMAKE_CURRENT_LIST_DIR}/WaveChannel.h
)
target_link_libraries(vuridev_sys PUBLIC PkgConfig::GSTREAMER)
