#pragma once

#include <QDateTime>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>

// What a picture file tells about itself in its metadata (Exif, XMP, IPTC).
struct TPictureFacts
{
    // When the picture was taken: with its offset from UTC where the file
    // gives one (Qt::OffsetFromUTC; Qt::UTC for an offset of zero), else as
    // local time (Qt::LocalTime). Empty when the file tells none: the caller
    // then takes the file's own time.
    std::optional<QDateTime> Taken;
    QString Title; // empty when none
    // The file's XMP announces a short clip inside it (a Motion Photo).
    bool MotionPhoto = false;
};

// The facts in the metadata of a JPEG, TIFF, PNG, WebP, HEIF/AVIF or JPEG XL
// (container) file.
//   Taken: Exif DateTimeOriginal with OffsetTimeOriginal, else XMP
//   exif:DateTimeOriginal, xmp:CreateDate or photoshop:DateCreated, else the
//   Exif DateTime of the first directory (with OffsetTime); blank and
//   all-zero dates count as none.
//   Title: the first of XMP dc:title, XMP dc:description, IPTC
//   Caption-Abstract, Exif ImageDescription and Exif UserComment that is not
//   empty and not a placeholder a camera writes ("OLYMPUS DIGITAL CAMERA",
//   the maker's name), trimmed.
// Reads only the bytes given, checking every offset and length the file
// holds against them; a damaged block gives no facts from it. Any thread.
TPictureFacts PictureFactsFromBytes(const std::uint8_t *data, std::size_t size);

// The same for a file, of which it reads only the head: a first part, and
// more only while the file's structure reaches past what was read, at most
// PictureFactsHeadBytes; blocks beyond that are not found. A file that
// cannot be read gives no facts.
TPictureFacts ReadPictureFacts(const QString &path);

constexpr qint64 PictureFactsHeadBytes = 4 * 1024 * 1024;
