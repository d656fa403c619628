#include "sys/FileNames.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char16_t FirstKeptByte = 0xDC80;
constexpr char16_t LastKeptByte = 0xDCFF;

// Length of the valid UTF-8 sequence at p (at most end - p bytes), or 0 when
// the bytes there are no valid sequence: a stray continuation byte, a
// sequence cut short, an overlong form, a surrogate or a value past U+10FFFF.
std::size_t ValidSequence(const unsigned char *p, const unsigned char *end)
{
    const unsigned char lead = p[0];
    if (lead < 0x80)
        return 1;
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else
        return 0;
    if (static_cast<std::size_t>(end - p) < length || p[1] < low || p[1] > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF)
            return 0;
    return length;
}

} // namespace

QString FileNameFromBytes(const char *bytes, std::size_t length)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    const unsigned char *end = p + length;
    QString name;
    name.reserve(static_cast<qsizetype>(length));
    const unsigned char *text = p; // start of the valid run not yet converted
    while (p < end) {
        const std::size_t valid = ValidSequence(p, end);
        if (valid > 0) {
            p += valid;
            continue;
        }
        name += QString::fromUtf8(reinterpret_cast<const char *>(text), p - text);
        name += QChar(static_cast<char16_t>(0xDC00 + *p));
        text = ++p;
    }
    name += QString::fromUtf8(reinterpret_cast<const char *>(text), end - text);
    return name;
}

QByteArray FileNameBytes(const QString &name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype text = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i].unicode();
        if (unit < FirstKeptByte || unit > LastKeptByte)
            continue;
        // A kept byte is a lone low surrogate; one that follows a high
        // surrogate is half of a real character.
        if (i > 0 && name[i - 1].isHighSurrogate())
            continue;
        bytes += QStringView(name).mid(text, i - text).toUtf8();
        bytes += static_cast<char>(unit - 0xDC00);
        text = i + 1;
    }
    bytes += QStringView(name).mid(text).toUtf8();
    return bytes;
}

QString DisplayFileName(const QString &name)
{
    QString shown = name;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const char16_t unit = shown[i].unicode();
        if (unit >= FirstKeptByte && unit <= LastKeptByte &&
            !(i > 0 && shown[i - 1].isHighSurrogate()))
            shown[i] = QChar::ReplacementCharacter;
    }
    return shown;
}

bool IsRegularFile(const QString &path)
{
    struct stat info;
    return !path.isEmpty() && ::stat(FileNameBytes(path).constData(), &info) == 0 &&
           S_ISREG(info.st_mode);
}

bool OpenRegularFile(const QString &path, QFile &file, QString &error)
{
    const QByteArray native = FileNameBytes(path);
    struct stat info;
    if (path.isEmpty() || ::stat(native.constData(), &info) != 0) {
        error = QString::fromLocal8Bit(std::strerror(path.isEmpty() ? ENOENT : errno));
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? QStringLiteral("is a folder")
                                      : QStringLiteral("is not a regular file");
        return false;
    }
    // Not blocking even if the name now names a pipe; checked again on the
    // open file, which cannot change its kind.
    const int handle = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (handle < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(handle);
        error = QStringLiteral("is not a regular file");
        return false;
    }
    if (!file.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(handle);
        error = file.errorString();
        return false;
    }
    return true;
}
