#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <vector>

// One entry of the picture-format table: its extensions in upper case, in
// their order, and whether the picture view can read the format.
struct TPictureFormat
{
    const char *Name;
    QStringList Extensions;
    bool Readable;
};

// The table in registration order. Filled on first use; the start-up calls
// RegisterPictureFormats before any window exists so that the order is fixed.
const std::vector<TPictureFormat> &PictureFormats();
void RegisterPictureFormats();

// The table entry whose extensions contain the extension of name (compared
// without regard to case), or nullptr. Only the last path component counts.
const TPictureFormat *FindPictureFormat(const QString &name);

// True when the name's extension belongs to a readable format.
bool IsPictureFile(const QString &name);
// The same test on a file name as the system gives it (bytes, no folder).
bool IsPictureFileName(const char *name, std::size_t length);
