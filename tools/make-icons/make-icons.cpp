// Draws the program's icon for the desktop, at build time, from the same code
// that gives the running program its window icon: the sizes of the hicolor
// icon theme, and one larger picture for the program folder, which the
// shortcuts the program writes show.
//
//   make-icons ICON_THEME_FOLDER PROGRAM_PICTURE
//
// ICON_THEME_FOLDER receives hicolor/NxN/apps/de.brenk_software.Vuridev.png.

#include "app/AppIcon.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <cstdio>

namespace {

const char *const IconName = "de.brenk_software.Vuridev";

bool Write(const QImage &picture, const QString &path)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !picture.save(path, "PNG")) {
        std::fprintf(stderr, "make-icons: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make-icons ICON_THEME_FOLDER PROGRAM_PICTURE\n");
        return 2;
    }
    const QString theme = QString::fromLocal8Bit(argv[1]);
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString path = QStringLiteral("%1/hicolor/%2x%2/apps/%3.png")
                                 .arg(theme)
                                 .arg(size)
                                 .arg(QLatin1String(IconName));
        if (!Write(ApplicationIconImage(size), path))
            return 1;
    }
    return Write(ApplicationIconImage(256), QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
