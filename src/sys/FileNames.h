#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstddef>

// File names exactly as the system gives them. A name is a string of bytes;
// the program keeps it as a QString that holds its valid UTF-8 as text and
// each byte outside valid UTF-8 as one code unit U+DC80 to U+DCFF (a lone
// surrogate, which no valid UTF-8 yields), so the bytes come back unchanged.

// The name of length bytes at bytes, kept losslessly.
QString FileNameFromBytes(const char *bytes, std::size_t length);
// The bytes of a name made by FileNameFromBytes (valid text as UTF-8).
QByteArray FileNameBytes(const QString &name);
// The name as shown to the user: each kept byte as the replacement character.
QString DisplayFileName(const QString &name);

// True when path names a regular file (after symbolic links), the only kind
// the program reads: a named pipe, socket or device could block a reader for
// good or never end.
bool IsRegularFile(const QString &path);

// Opens path for reading into file if it is a regular file, without ever
// blocking on another kind. False with the reason in error otherwise.
bool OpenRegularFile(const QString &path, QFile &file, QString &error);
