// vuridev-decode FILE OUT.png [--fit WxH]
// Decodes FILE as the program does (with --fit, to the size the show's view of
// W x H draws it at), writes the pixels as a 24-bit PNG with transparency
// composed over black, and prints "WIDTHxHEIGHT full WIDTHxHEIGHT". A file the
// reader cannot decode gives its reason on stderr and exit status 1.

#include "ShowDrawSize.h"
#include "picture/read/PictureReader.h"

#include <QCoreApplication>
#include <QImage>
#include <QRegularExpression>
#include <QStringList>
#include <cstdio>

namespace {

int Usage()
{
    std::fputs("usage: vuridev-decode FILE OUT.png [--fit WxH]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();

    QSize view;
    const qsizetype fit = arguments.indexOf(QStringLiteral("--fit"));
    if (fit >= 0) {
        if (fit + 1 >= arguments.size())
            return Usage();
        static const QRegularExpression pattern(QStringLiteral("^(\\d{1,6})x(\\d{1,6})$"));
        const QRegularExpressionMatch match = pattern.match(arguments[fit + 1]);
        if (!match.hasMatch())
            return Usage();
        view = QSize(match.captured(1).toInt(), match.captured(2).toInt());
        if (view.isEmpty())
            return Usage();
        arguments.remove(fit, 2);
    }
    if (arguments.size() != 2)
        return Usage();

    TDrawSizeFunction drawSize;
    if (view.isValid())
        drawSize = [view](QSize fullSize) { return ShowDrawSize(fullSize, view); };
    TPictureReader reader;
    TDecodedPicture picture;
    if (!reader.LoadFromFile(arguments[0], picture, drawSize, 0x000000)) {
        std::fprintf(stderr, "%s\n", qPrintable(reader.LastError()));
        return 1;
    }
    const TBitmap24 &pixels = picture.Pixels;
    const QImage image(pixels.Bits(), pixels.Width(), pixels.Height(),
                       static_cast<qsizetype>(pixels.Stride()), QImage::Format_BGR888);
    if (!image.convertToFormat(QImage::Format_RGB888).save(arguments[1], "png")) {
        std::fprintf(stderr, "%s: cannot write the picture\n", qPrintable(arguments[1]));
        return 1;
    }
    std::printf("%dx%d full %dx%d\n", pixels.Width(), pixels.Height(), picture.FullSize.width(),
                picture.FullSize.height());
    return 0;
}
