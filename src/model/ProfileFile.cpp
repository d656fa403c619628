/*
 * Loads a settings file into memory once and answers each query by decoding and scanning those
 * bytes from the top. ReadString and ReadInteger are thin layers over Lookup that supply the
 * default. ReadInteger also falls back to it when the value is found but isn't a number.
 */
#include "model/ProfileFile.h"

#include "sys/FileNames.h"

#include <QFile>
#include <QStringDecoder>

namespace {

// The file's text: UTF-8 when it is valid UTF-8 (a byte order mark is
// dropped), else the Western 8-bit code page.
QString DecodeContent(const QByteArray &content)
{
    QByteArray bytes = content;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The explicit QString type matters: decode returns a lazy object, and hasError below is
    // meaningful only once the conversion has run.
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // Latin-1 gives every byte a character, so this can't fail: a lone E4 byte, invalid as UTF-8,
    // becomes "ä".
    return QString::fromLatin1(bytes);
}

// Both ends must carry the same quote; a single quote character or a mixed pair stays as it is.
QString Unquote(QString value)
{
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

} // namespace

TProfileFile::TProfileFile(const QString &fileName)
{
    // Anything but a regular file (a named pipe could block for good) reads
    // as a missing file.
    QFile file;
    QString error;
    // On failure FContent stays empty, so each lookup finds nothing, and the error text is
    // dropped.
    if (OpenRegularFile(fileName, file, error))
        FContent = file.readAll();
}

std::optional<QString> TProfileFile::Lookup(const QByteArray &content, const QString &section,
                                            const QString &key)
{
    const QString text = DecodeContent(content);
    bool inSection = false;
    bool sectionSeen = false;
    for (QStringView rawLine : QStringView(text).split(QLatin1Char('\n'))) {
        const QStringView line = rawLine.trimmed();
        if (line.isEmpty() || line.front() == QLatin1Char(';'))
            continue;
        if (line.front() == QLatin1Char('[')) {
            // Only the first section of that name is searched.
            if (inSection)
                return std::nullopt;
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            // Without a closing bracket the rest of the line is the name, so "[Main" opens the
            // section Main.
            const QStringView name = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
            inSection = !sectionSeen && name.compare(section, Qt::CaseInsensitive) == 0;
            sectionSeen = sectionSeen || inSection;
            continue;
        }
        if (!inSection)
            continue;
        // The first equals sign splits the line: "Path=a=b" has the value "a=b".
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        if (line.left(equals).trimmed().compare(key, Qt::CaseInsensitive) != 0)
            continue;
        // Blanks are trimmed before the quotes go, so those inside the quotes survive.
        QString value = Unquote(line.mid(equals + 1).trimmed().toString());
        if (value.size() > MaxProfileValueLength)
            value.truncate(MaxProfileValueLength);
        // "Key=" returns an empty string, not nullopt, so ReadString doesn't use its default then.
        return value;
    }
    return std::nullopt;
}

QString TProfileFile::ReadString(const QString &section, const QString &key,
                                 const QString &def) const
{
    return Lookup(FContent, section, key).value_or(def);
}

int TProfileFile::ReadInteger(const QString &section, const QString &key, int def) const
{
    const std::optional<QString> text = Lookup(FContent, section, key);
    if (!text)
        return def;
    return ParseProfileInteger(*text).value_or(def);
}

std::optional<int> ParseProfileInteger(const QString &text)
{
    QString s = text;
    // A bare "0x" isn't rewritten and fails in the decimal loop at the "x".
    if (s.size() > 2 && (s.startsWith(QLatin1String("0x")) || s.startsWith(QLatin1String("0X"))))
        s = QLatin1Char('$') + s.mid(2);
    if (s.startsWith(QLatin1Char('$'))) {
        const QStringView digits = QStringView(s).mid(1);
        // Eight digits fill 32 bits exactly, so the loop can't overflow; leading zeros count
        // towards the eight.
        if (digits.isEmpty() || digits.size() > 8)
            return std::nullopt;
        std::uint32_t value = 0;
        for (QChar c : digits) {
            // isDigit also accepts digits of other scripts, hence the limit of 128.
            const int d =
                QChar::isDigit(c.unicode()) && c.unicode() < 128   ? c.unicode() - '0'
                : (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ? c.unicode() - 'a' + 10
                : (c >= QLatin1Char('A') && c <= QLatin1Char('F')) ? c.unicode() - 'A' + 10
                                                                   : -1;
            if (d < 0)
                return std::nullopt;
            value = value * 16 + static_cast<std::uint32_t>(d);
        }
        // "$FFFFFFFF" becomes -1.
        return static_cast<int>(value);
    }
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
        negative = s[i] == QLatin1Char('-');
        ++i;
    }
    if (i == s.size())
        return std::nullopt;
    std::int64_t value = 0;
    for (; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        // Checking after every digit keeps the 64-bit value from overflowing. 2147483648 is let
        // through for the sake of -2147483648; without the minus sign the check after the loop
        // rejects it.
        if (value > 2147483648LL)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > 2147483647LL)
        return std::nullopt;
    return static_cast<int>(value);
}
