# Reader and codec tests; added to test_view.
target_sources(test_view PRIVATE
  TestReaderDicom.cpp
  TestReaderFailures.cpp
  TestReaderFixtures.cpp
  TestReaderHdPhoto.cpp
)
