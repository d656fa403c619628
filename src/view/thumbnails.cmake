# Thumbnail strip and its thumbnail making; added to vuridev_view.
target_sources(vuridev_view PRIVATE
  ExifThumbnail.cpp ExifThumbnail.h
  ThumbnailLayout.cpp ThumbnailLayout.h
  ThumbnailMaker.cpp ThumbnailMaker.h
  ThumbnailQueue.cpp ThumbnailQueue.h
  ThumbnailStrip.cpp ThumbnailStrip.h
)
