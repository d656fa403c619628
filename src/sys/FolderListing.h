#pragma once

#include <QString>
#include <cstddef>
#include <memory>

// One entry of a folder as the system lists it; the name is valid until the
// next call of Next.
struct TFolderEntry
{
    const char *Name = nullptr;
    std::size_t Length = 0;
    unsigned char Type = 0; // the system's entry type, if it gives one
};

// Lists a folder in the order the system returns its entries, every kind of
// entry, hidden ones included, "." and ".." never. Reads the listing in large
// blocks and looks at an entry beyond its name only when the system does not
// say whether it is a folder.
class TFolderListing
{
public:
    explicit TFolderListing(const QString &folder);
    ~TFolderListing();
    TFolderListing(const TFolderListing &) = delete;
    TFolderListing &operator=(const TFolderListing &) = delete;

    // False when the folder could not be opened (missing, no folder, no access).
    bool IsOpen() const { return FHandle >= 0; }
    // The next entry; false at the end or on a read error.
    bool Next(TFolderEntry &entry);
    // True when the entry is a folder or a symbolic link to one; asks the
    // system only when the listing did not tell.
    bool IsFolder(const TFolderEntry &entry) const;

private:
    int FHandle = -1;
    std::unique_ptr<char[]> FBuffer;
    long FFilled = 0;
    long FOffset = 0;
};
