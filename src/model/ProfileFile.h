#pragma once

#include <QString>
#include <optional>

// Reads a settings file the way the Windows profile functions do: section and
// key names compared without regard to case, blanks around names and values
// trimmed, one pair of enclosing quotes removed, lines starting with ";"
// ignored, the first matching section and key win, values cut at 2047
// characters. The file is read once and never written.
class TProfileFile
{
public:
    explicit TProfileFile(const QString &fileName);

    // The value, or nothing when the file, section or key is missing.
    std::optional<QString> Find(const QString &section, const QString &key) const
    {
        return Lookup(FContent, section, key);
    }
    // The value, or the default when the file, section or key is missing.
    QString ReadString(const QString &section, const QString &key, const QString &def) const;
    // The value read as an integer by ParseProfileInteger, or the default.
    int ReadInteger(const QString &section, const QString &key, int def) const;

    // Parses text already held in memory (the file's bytes).
    static std::optional<QString> Lookup(const QByteArray &content, const QString &section,
                                         const QString &key);

private:
    QByteArray FContent;
};

inline constexpr int MaxProfileValueLength = 2047;

// An integer from a text: "0x"/"0X" followed by hex digits (text longer than 2
// characters), "$" followed by hex digits, or decimal with an optional sign.
// Hexadecimal covers 32 bits and wraps into the signed range. Anything else,
// an empty text included, gives nothing.
std::optional<int> ParseProfileInteger(const QString &text);
