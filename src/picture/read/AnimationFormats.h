#pragma once

#include "picture/read/Animation.h"

// What the animation decoder's formats share; not for use outside read/.

// Each format's structure walk behind ReadAnimationInfo. Delays are the
// file's own, in milliseconds; ReadAnimationInfo applies PlayedDelay.
bool ReadGifAnimationInfo(const std::uint8_t *data, std::size_t size, TAnimationInfo &info);
bool ReadPngAnimationInfo(const std::uint8_t *data, std::size_t size, TAnimationInfo &info);
bool ReadWebpAnimationInfo(const std::uint8_t *data, std::size_t size, TAnimationInfo &info);

// The formats' decoders, for a file in which ReadAnimationInfo found an
// animation of their kind; nullptr with the reason in error.
std::unique_ptr<TAnimationDecoder> OpenGifAnimation(const QByteArray &file,
                                                    const TAnimationInfo &info,
                                                    std::uint32_t background, QString &error);
std::unique_ptr<TAnimationDecoder> OpenPngAnimation(const QByteArray &file,
                                                    const TAnimationInfo &info,
                                                    std::uint32_t background, QString &error);
std::unique_ptr<TAnimationDecoder> OpenWebpAnimation(const QByteArray &file,
                                                     const TAnimationInfo &info,
                                                     std::uint32_t background, QString &error);
