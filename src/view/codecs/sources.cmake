# Decoders of the picture reader; added to vuridev_view.
target_sources(vuridev_view PRIVATE
  PictureReader.cpp PictureReader.h
  codecs/Codecs.h
  codecs/CodecSupport.cpp
  codecs/JpegCodec.cpp
  codecs/PngCodec.cpp
  codecs/QtCodec.cpp
)
target_link_libraries(vuridev_view PRIVATE JPEG::JPEG PNG::PNG ZLIB::ZLIB)
