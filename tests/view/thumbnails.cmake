# Thumbnail strip, layout, queue and thumbnail making tests; added to test_view.
target_sources(test_view PRIVATE
  TestThumbnailLayout.cpp
  TestThumbnailMaker.cpp
  TestThumbnailStrip.cpp
)
