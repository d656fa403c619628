// make-clips: writes the clips of the sample series "Handyfotos" with
// GStreamer's own encoders and sets what phones record about them with
// exiftool.
//
//   make-clips DIR   VID_20240612_101500.mp4   a portrait clip filmed
//                                              sideways: landscape frames
//                                              with the rotation flag 90
//                    IMG_0042.JPG, IMG_0042.MOV  a Live Photo: the still and
//                                              its clip of the same name
//                    PXL_20240612_101800.MP.jpg  a Motion Photo: a still
//                                              with its MP4 after it, as its
//                                              XMP announces

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <gst/gst.h>

namespace {

// Runs one launch line that ends in a file sink writing path; true when it
// reached its end.
bool Encode(const QString &path, const QByteArray &pipeline)
{
    GError *error = nullptr;
    const QByteArray line = pipeline + " ! filesink location=\"" + QFile::encodeName(path) + "\"";
    GstElement *element = gst_parse_launch(line.constData(), &error);
    if (error) {
        std::fprintf(stderr, "make-clips: %s\n", error->message);
        g_error_free(error);
        if (element)
            gst_object_unref(element);
        return false;
    }
    gst_element_set_state(element, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(element);
    GstMessage *message = gst_bus_timed_pop_filtered(
        bus, 120 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool done = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (!done)
        std::fprintf(stderr, "make-clips: encoding %s failed\n", qPrintable(path));
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(element, GST_STATE_NULL);
    gst_object_unref(element);
    return done;
}

QByteArray Number(int value)
{
    return QByteArray::number(value);
}

// A ball moving over a coloured ground, width x height at 30 frames a
// second; frames 1 gives a single picture. The pattern draws the ball at a
// fixed size: it is drawn small and scaled up, so that it fills a good part
// of the picture.
QByteArray Ball(int width, int height, int frames, const char *ground, const char *ball)
{
    return "videotestsrc num-buffers=" + Number(frames) +
           " pattern=ball background-color=" + ground + " foreground-color=" + ball +
           " ! video/x-raw,width=320,height=240,framerate=30/1 ! videoscale ! video/x-raw,width=" +
           Number(width) + ",height=" + Number(height) + " ! videoconvert";
}

QByteArray H264()
{
    return " ! x264enc speed-preset=veryfast bitrate=1500 key-int-max=30";
}

bool ExifTool(const QStringList &arguments)
{
    QProcess exiftool;
    exiftool.setProcessChannelMode(QProcess::ForwardedChannels);
    exiftool.start(QStringLiteral("exiftool"),
                   QStringList{QStringLiteral("-q"), QStringLiteral("-overwrite_original")} +
                       arguments);
    const bool done = exiftool.waitForFinished(60000) &&
                      exiftool.exitStatus() == QProcess::NormalExit && exiftool.exitCode() == 0;
    if (!done)
        std::fprintf(stderr, "make-clips: exiftool %s failed\n", qPrintable(arguments.join(' ')));
    return done;
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString &path, const QByteArray &bytes, QIODevice::OpenMode mode)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | mode) && file.write(bytes) == bytes.size() &&
           file.flush();
}

// Held upright, a phone films in portrait: its sensor's landscape frames
// hold the scene turned a quarter to the left, and the flag tells players
// to turn them back. The test pattern's colour bars, which have their
// bottom row of small fields, show which way is up.
bool SidewaysClip(const QDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("VID_20240612_101500.mp4"));
    return Encode(path, "videotestsrc num-buffers=90 pattern=smpte horizontal-speed=2 ! "
                        "video/x-raw,width=360,height=640,framerate=30/1 ! "
                        "videoflip video-direction=90l ! videoconvert" +
                            H264() + " ! mp4mux") &&
           ExifTool({QStringLiteral("-Rotation=90"), path});
}

// A Live Photo: the still and a short clip around it, paired by their name.
bool LivePhoto(const QDir &dir)
{
    const QString still = dir.filePath(QStringLiteral("IMG_0042.JPG"));
    const QString clip = dir.filePath(QStringLiteral("IMG_0042.MOV"));
    return Encode(still,
                  Ball(1600, 1200, 1, "0xff2a5d8f", "0xffffc83c") + " ! jpegenc quality=90") &&
           ExifTool({QStringLiteral("-DateTimeOriginal=2024:06:12 10:16:02"), still}) &&
           Encode(clip, Ball(960, 720, 60, "0xff2a5d8f", "0xffffc83c") + H264() + " ! qtmux");
}

// A Motion Photo: the still, its XMP announcing the MP4 appended to it in
// both forms phones write (the container directory and the older
// MicroVideo tags).
bool MotionPhoto(const QDir &dir)
{
    const QString photo = dir.filePath(QStringLiteral("PXL_20240612_101800.MP.jpg"));
    const QString clipPath = dir.filePath(QStringLiteral(".motion-photo.mp4"));
    const QString packetPath = dir.filePath(QStringLiteral(".motion-photo.xmp"));
    if (!Encode(clipPath, Ball(640, 480, 45, "0xff3c7a3a", "0xfff0f0f0") + H264() + " ! mp4mux") ||
        !Encode(photo, Ball(1600, 1200, 1, "0xff3c7a3a", "0xfff0f0f0") + " ! jpegenc quality=90"))
        return false;
    const QByteArray clip = ReadAll(clipPath);
    const QByteArray length = QByteArray::number(clip.size());
    const QByteArray packet =
        "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
        "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
        "xmlns:Camera='http://ns.google.com/photos/1.0/camera/' "
        "xmlns:GCamera='http://ns.google.com/photos/1.0/camera/' "
        "xmlns:Container='http://ns.google.com/photos/1.0/container/' "
        "xmlns:Item='http://ns.google.com/photos/1.0/container/item/' "
        "Camera:MotionPhoto='1' Camera:MotionPhotoVersion='1' "
        "Camera:MotionPhotoPresentationTimestampUs='750000' "
        "GCamera:MicroVideo='1' GCamera:MicroVideoVersion='1' GCamera:MicroVideoOffset='" +
        length +
        "' GCamera:MicroVideoPresentationTimestampUs='750000'>"
        "<Container:Directory><rdf:Seq>"
        "<rdf:li rdf:parseType='Resource'><Container:Item Item:Mime='image/jpeg' "
        "Item:Semantic='Primary' Item:Length='0' Item:Padding='0'/></rdf:li>"
        "<rdf:li rdf:parseType='Resource'><Container:Item Item:Mime='video/mp4' "
        "Item:Semantic='MotionPhoto' Item:Length='" +
        length +
        "' Item:Padding='0'/></rdf:li>"
        "</rdf:Seq></Container:Directory>"
        "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
    const bool done = !clip.isEmpty() && WriteAll(packetPath, packet, QIODevice::Truncate) &&
                      ExifTool({QStringLiteral("-DateTimeOriginal=2024:06:12 10:18:00"),
                                QStringLiteral("-XMP<=") + packetPath, photo}) &&
                      WriteAll(photo, clip, QIODevice::Append);
    QFile::remove(clipPath);
    QFile::remove(packetPath);
    return done;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    gst_init(&argc, &argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-clips DIR\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.exists() || !SidewaysClip(dir) || !LivePhoto(dir) || !MotionPhoto(dir)) {
        std::fprintf(stderr, "make-clips: the sample clips could not be written\n");
        return 1;
    }
    return 0;
}
