# Decoders of the picture reader; added to vuridev_view.
target_sources(vuridev_view PRIVATE
  PictureReader.cpp PictureReader.h
  codecs/Codecs.h
  codecs/CodecSupport.cpp
  codecs/DicomCodec.cpp
  codecs/GifCodec.cpp
  codecs/HdPhotoCodec.cpp
  codecs/HdPhotoReply.h
  codecs/Jpeg2000Codec.cpp
  codecs/JpegCodec.cpp
  codecs/MagickCodec.cpp
  codecs/PngCodec.cpp
  codecs/QtCodec.cpp
  codecs/RawCodec.cpp
  codecs/TiffCodec.cpp
)
target_link_libraries(vuridev_view PRIVATE
  JPEG::JPEG PNG::PNG ZLIB::ZLIB TIFF::TIFF GIF::GIF
  PkgConfig::OPENJPEG PkgConfig::LIBRAW PkgConfig::MAGICKCORE)
# HD Photo files are decoded by a helper program, which must be built with
# everything that reads pictures.
add_dependencies(vuridev_view vuridev-hdphoto)
