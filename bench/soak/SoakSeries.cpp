#include "SoakSeries.h"

#include "CameraJpeg.h"
#include "common/ClipSamples.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>

namespace {

// A picture with soft colour bands and grain, so that its file is about as
// large as a photograph's.
QImage Painted(QSize size, int variant)
{
    QImage image(size, QImage::Format_RGB888);
    QRandomGenerator grain(static_cast<quint32>(variant) + 7u);
    for (int y = 0; y < size.height(); ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < size.width(); ++x) {
            const int noise = static_cast<int>(grain.bounded(24u)) - 12;
            row[3 * x] = static_cast<uchar>(std::clamp((x * 255) / size.width() + noise, 0, 255));
            row[3 * x + 1] =
                static_cast<uchar>(std::clamp((y * 255) / size.height() + noise, 0, 255));
            row[3 * x + 2] =
                static_cast<uchar>(std::clamp(((x + y + variant * 97) % 256) + noise, 0, 255));
        }
    }
    return image;
}

bool WritePainted(const QString &path, QSize size, int variant, const char *format)
{
    QImageWriter writer(path, format);
    if (qstrcmp(format, "jpeg") == 0)
        writer.setQuality(90);
    return writer.write(Painted(size, variant));
}

} // namespace

int MakeSoakSeries(const QString &folder, const TSoakSeriesInputs &inputs, QString *error)
{
    const QDir target(folder);
    QStringList failed;
    const auto check = [&failed](bool written, const QString &name) {
        if (!written)
            failed << name;
    };

    // Camera JPEGs, large PNGs and a large TIFF; smaller ones for a brief run.
    const bool camera = inputs.CameraSize;
    for (int i = 1; i <= 3; ++i) {
        const QString name = QStringLiteral("Kamera %1.jpg").arg(i);
        if (camera)
            check(WriteCameraJpeg(QFile::encodeName(target.filePath(name)), i), name);
        else
            check(WritePainted(target.filePath(name), QSize(1200, 800), i, "jpeg"), name);
    }
    const QSize large = camera ? QSize(5000, 3750) : QSize(900, 700);
    for (int i = 1; i <= 2; ++i) {
        const QString name = QStringLiteral("Großes Bild %1.png").arg(i);
        check(WritePainted(target.filePath(name), large, 10 + i, "png"), name);
    }
    const QString tiff = QStringLiteral("Scan 300 dpi.tif");
    check(WritePainted(target.filePath(tiff), camera ? QSize(4000, 3000) : QSize(800, 600), 20,
                       "tiff"),
          tiff);

    // What our fixture scripts made: a raw file, GIFs, TIFFs of other
    // layouts, JPEG 2000 and an HD Photo (decoded by the helper process).
    for (const char *fixture :
         {"camera.nef", "interlaced.gif", "transparent.gif", "pattern.gif", "palette.tif",
          "profile-adobergb.tif", "tiff-cmyk-16-tiled.tif", "pattern.jp2", "pattern.wdp"}) {
        const QString name = QString::fromLatin1(fixture);
        check(QFile::copy(QDir(inputs.Fixtures).filePath(name),
                          target.filePath(QStringLiteral("Beilage ") + name)),
              name);
    }

    // Phone clips, made by GStreamer's encoders: a plain one, one filmed
    // sideways (its rotation flag set as phones set it), and a Live Photo
    // (a still and a clip of its name).
    const QByteArray clipSize = camera ? "width=1920,height=1080" : "width=640,height=360";
    const auto clip = [&clipSize](int frames, const char *pattern) {
        return QByteArrayLiteral("videotestsrc pattern=") + pattern +
               " num-buffers=" + QByteArray::number(frames) + " ! video/x-raw," + clipSize +
               ",framerate=30/1 ! videoconvert ! x264enc speed-preset=veryfast ! mp4mux";
    };
    const QString video = QStringLiteral("Video 1.mp4"), sideways = QStringLiteral("Video 2.mov");
    check(WriteClip(target.filePath(video), clip(90, "ball")), video);
    check(WriteClip(target.filePath(sideways), clip(60, "smpte")) &&
              SetClipRotation(target.filePath(sideways), 90),
          sideways);
    const QString live = QStringLiteral("Live 1.jpg"), motion = QStringLiteral("Live 1.MOV");
    check(WritePainted(target.filePath(live), QSize(1200, 800), 30, "jpeg"), live);
    check(WriteClip(target.filePath(motion), clip(45, "ball")), motion);

    // The sample series the build draws: camera JPEGs with an orientation
    // tag and a colour profile, PNG, TIFF, GIF and BMP.
    if (!inputs.SamplePictures.isEmpty() && QFileInfo(inputs.SamplePictures).isDir()) {
        QDirIterator pictures(inputs.SamplePictures, QDir::Files, QDirIterator::Subdirectories);
        while (pictures.hasNext()) {
            const QFileInfo picture(pictures.next());
            const QString name =
                picture.dir().dirName() + QStringLiteral(" - ") + picture.fileName();
            check(QFile::copy(picture.filePath(), target.filePath(name)), name);
        }
    }

    if (!failed.isEmpty()) {
        if (error)
            *error = QStringLiteral("cannot write ") + failed.join(QStringLiteral(", "));
        return 0;
    }
    return static_cast<int>(target.entryList(QDir::Files).size());
}
