#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>

// Where the short clip of a Motion Photo lies in its file: a JPEG or HEIC
// still followed by an MP4, as the still's XMP announces it.
struct TEmbeddedClip
{
    std::int64_t Offset = 0;
    std::int64_t Length = 0;
    bool operator==(const TEmbeddedClip &) const = default;
};

// The clip the XMP in the head of a file of fileSize bytes announces: by
// the Motion Photo container directory (the item of semantic "MotionPhoto",
// counted back from the end of the file over the items after it), else by
// the older MicroVideo tags (MicroVideo="1" and MicroVideoOffset, the
// clip's distance from the end). None when nothing is announced, or when
// what is announced does not lie within the file after its first bytes.
std::optional<TEmbeddedClip> MotionPhotoClipFromHead(const std::uint8_t *head, std::size_t size,
                                                     std::int64_t fileSize);

// The same for a file, which must also hold an MP4 there (its "ftyp" box);
// reads the head and the clip's first bytes only.
std::optional<TEmbeddedClip> ReadMotionPhotoClip(const QString &path);
