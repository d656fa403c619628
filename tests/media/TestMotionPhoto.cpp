/*
 * Builds JPEG stills with XMP packets and checks where the reader finds the clip that follows
 * them. The table test passes just the still's bytes and a file size, so it covers the arithmetic
 * of the announcement with no clip present. The file test puts a real still and a real MP4
 * together, compares the range found with the known sizes, and hands it to the player. It then
 * adds one byte to the same file to make the announcement wrong, so its steps depend on their
 * order.
 */
#include "TestRegistry.h"
#include "common/ClipSamples.h"
#include "media/ClipPlayer.h"
#include "picture/read/MotionPhoto.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(std::optional<TEmbeddedClip>)

namespace {

// A small JPEG still with the XMP packet in its head.
QByteArray StillWithXmp(const QByteArray &packet)
{
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    // No packet means no XMP segment at all, unlike a packet that is there but announces nothing.
    if (packet.isEmpty())
        return jpeg;
    // The text has 28 characters; the length of 29 takes in the closing zero byte, which belongs
    // to the XMP signature and would be lost without an explicit length.
    const QByteArray body = QByteArray("http://ns.adobe.com/xap/1.0/", 29) + packet;
    // A JPEG segment's length counts its own two bytes but not the marker. A packet of 1000 bytes
    // gives a body of 1029 and a length of 1031, written high byte first as 04 07. Two bytes hold
    // at most 65535, so packets must stay below that.
    const int length = int(body.size()) + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    // The first two bytes are the JPEG's start marker, which must stay in front; the segment goes
    // between it and the rest.
    return jpeg.left(2) + segment + body + jpeg.mid(2);
}

// Puts the description in as attributes and the rest as child elements, the two ways XMP can write
// a property. Camera and GCamera name the same namespace, so a reader may not depend on the
// prefix. Nothing is escaped: callers pass valid XML, with single quotes around attribute values.
QByteArray Packet(const QByteArray &description, const QByteArray &inside = {})
{
    return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
           "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
           "xmlns:Camera='http://ns.google.com/photos/1.0/camera/' "
           "xmlns:GCamera='http://ns.google.com/photos/1.0/camera/' "
           "xmlns:Container='http://ns.google.com/photos/1.0/container/' "
           "xmlns:Item='http://ns.google.com/photos/1.0/container/item/' " +
           description + ">" + inside + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

QByteArray Directory(const QByteArray &items)
{
    return "<Container:Directory><rdf:Seq>" + items + "</rdf:Seq></Container:Directory>";
}

// One entry of the directory. Entries stand in the order of the file, the still first, and the
// tests give the still a length of 0.
QByteArray Item(const char *mime, const char *semantic, qint64 length, qint64 padding = 0)
{
    return "<rdf:li rdf:parseType='Resource'><Container:Item Item:Mime='" + QByteArray(mime) +
           "' Item:Semantic='" + QByteArray(semantic) + "' Item:Length='" +
           QByteArray::number(length) + "' Item:Padding='" + QByteArray::number(padding) +
           "'/></rdf:li>";
}

} // namespace

// Motion Photos: where the clip after the still lies, by each way phones
// announce it, and no clip where the announcement cannot be right.
class TestMotionPhoto : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void AnnouncedClipIsFound_data()
    {
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<qint64>("after");  // bytes of the file after the still
        QTest::addColumn<qint64>("offset"); // from the still's end; -1: none
        QTest::addColumn<qint64>("length");
        // Only a number: the function under test gets the still and the file size, so no clip
        // bytes are needed.
        const qint64 clip = 5000;
        QTest::newRow("container directory")
            << Packet("Camera:MotionPhoto='1' Camera:MotionPhotoVersion='1'",
                      Directory(Item("image/jpeg", "Primary", 0) +
                                Item("video/mp4", "MotionPhoto", clip)))
            << clip << 0LL << clip;
        // Here 5000 bytes of clip, 100 of padding and 700 of the last item make 5800 after the
        // still. Counted back from the end, 5800 - 700 - 100 - 5000 leaves 0, so the clip starts
        // right after the still. Ignoring the padding or the last item would move it.
        QTest::newRow("padding and an item after the clip")
            << Packet("Camera:MotionPhoto='1'",
                      Directory(Item("image/jpeg", "Primary", 0, 0) +
                                Item("video/mp4", "MotionPhoto", clip, 100) +
                                Item("image/jpeg", "GainMap", 700)))
            << clip + 100 + 700 << 0LL << clip;
        QTest::newRow("micro video")
            << Packet("GCamera:MicroVideo='1' GCamera:MicroVideoVersion='1' "
                      "GCamera:MicroVideoOffset='5000'")
            << clip << 0LL << clip;
        // The same announcement as above, written as child elements instead of attributes.
        QTest::newRow("micro video as elements")
            << Packet("", "<GCamera:MicroVideo>1</GCamera:MicroVideo>"
                          "<GCamera:MicroVideoOffset>5000</GCamera:MicroVideoOffset>")
            << clip << 0LL << clip;
        // The clip starts later than the still ends: offsets count from the
        // end of the file.
        QTest::newRow("micro video, shorter than what follows")
            << Packet("GCamera:MicroVideo='1' GCamera:MicroVideoOffset='3000'") << clip << 2000LL
            << 3000LL;
        // Counting 900000 bytes back would land before the start of the file.
        QTest::newRow("beyond the file")
            << Packet("GCamera:MicroVideo='1' GCamera:MicroVideoOffset='900000'") << clip << -1LL
            << 0LL;
        QTest::newRow("directory item beyond the file")
            << Packet("Camera:MotionPhoto='1'", Directory(Item("image/jpeg", "Primary", 0) +
                                                          Item("video/mp4", "MotionPhoto", 900000)))
            << clip << -1LL << 0LL;
        // The offset alone would be right; the flag of 0 must still rule it out.
        QTest::newRow("micro video off")
            << Packet("GCamera:MicroVideo='0' GCamera:MicroVideoOffset='5000'") << clip << -1LL
            << 0LL;
        // Counted back from the end, a negative offset would point past it.
        QTest::newRow("negative offset")
            << Packet("GCamera:MicroVideo='1' GCamera:MicroVideoOffset='-5000'") << clip << -1LL
            << 0LL;
        // The still does carry an XMP packet here, but one without a motion property; the next row
        // has no packet at all.
        QTest::newRow("no announcement") << Packet("") << clip << -1LL << 0LL;
        QTest::newRow("no XMP") << QByteArray() << clip << -1LL << 0LL;
        // The XML breaks off inside a tag, and the reader must answer with no clip.
        QTest::newRow("damaged XMP")
            << QByteArray("<x:xmpmeta><rdf:RDF GCamera:MicroVideo='1'") << clip << -1LL << 0LL;
    }
    void AnnouncedClipIsFound()
    {
        QFETCH(QByteArray, packet);
        QFETCH(qint64, after);
        QFETCH(qint64, offset);
        QFETCH(qint64, length);
        const QByteArray still = StillWithXmp(packet);
        const qint64 fileSize = still.size() + after;
        const std::optional<TEmbeddedClip> clip =
            MotionPhotoClipFromHead(reinterpret_cast<const std::uint8_t *>(still.constData()),
                                    std::size_t(still.size()), fileSize);
        if (offset < 0) {
            QVERIFY(!clip);
        } else {
            QVERIFY(clip);
            // The table counts from the end of the still, the result from the start of the file,
            // so the still's size is added. For the shorter micro video that is the still plus
            // 5000 - 3000 = 2000.
            QCOMPARE(clip->Offset, still.size() + offset);
            QCOMPARE(clip->Length, length);
        }
    }

    // A real one: a still whose XMP packet exiftool wrote whole, and an MP4
    // of GStreamer's encoder after it.
    void FileWithItsClipAfterTheStill()
    {
        QTemporaryDir folder;
        const QString mp4 = folder.filePath(QStringLiteral("clip.mp4"));
        QVERIFY(WriteClip(mp4, H264Clip(64, 48, 10)));
        QFile clipFile(mp4);
        QVERIFY(clipFile.open(QIODevice::ReadOnly));
        const QByteArray clip = clipFile.readAll();

        const QString still = folder.filePath(QStringLiteral("still.jpg"));
        QVERIFY(QImage(QSize(32, 24), QImage::Format_RGB32).save(still));
        const QString xmp = folder.filePath(QStringLiteral("packet.xmp"));
        QFile packet(xmp);
        QVERIFY(packet.open(QIODevice::WriteOnly));
        // The offset counts back from the end of the file. It equals the clip's size because the
        // clip is appended last, with nothing after it.
        packet.write("<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>" +
                     Packet("GCamera:MicroVideo='1' GCamera:MicroVideoOffset='" +
                            QByteArray::number(clip.size()) + "'") +
                     "<?xpacket end='w'?>");
        // Writes the packet out to disk before exiftool reads it.
        packet.close();
        QProcess exiftool;
        // The form with "<=" takes the value from a file, so the packet goes in whole instead of
        // being put together from single tags.
        exiftool.start(QStringLiteral("exiftool"),
                       {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                        QStringLiteral("-xmp<=") + xmp, still});
        QVERIFY(exiftool.waitForFinished(30000) && exiftool.exitCode() == 0);
        QFile stillFile(still);
        QVERIFY(stillFile.open(QIODevice::ReadWrite | QIODevice::Append));
        // Taken after exiftool has made the still larger and before the clip is appended: this is
        // where the clip must start.
        const qint64 stillSize = stillFile.size();
        stillFile.write(clip);
        stillFile.close();

        const std::optional<TEmbeddedClip> found = ReadMotionPhotoClip(still);
        QVERIFY(found);
        QCOMPARE(found->Offset, stillSize);
        QCOMPARE(found->Length, qint64(clip.size()));
        // Its motion plays from the range of the file.
        {
            TClipPlayer player;
            TClipPlayer::TOptions options;
            options.Offset = found->Offset;
            options.Length = found->Length;
            QSignalSpy ended(&player, &TClipPlayer::Ended);
            player.Open(still, options);
            QTRY_VERIFY_WITH_TIMEOUT(player.State() != TClipPlayer::TState::Opening, 8000);
            QVERIFY2(player.State() == TClipPlayer::TState::Prepared, qPrintable(player.Error()));
            QCOMPARE(player.Frame().Width(), 64);
            player.Play();
            QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 5000);
            // A range past the file's end fails, without a pipeline.
            options.Offset += 10;
            player.Open(still, options);
            QTRY_COMPARE_WITH_TIMEOUT(player.State(), TClipPlayer::TState::Failed, 5000);
            // Found by the player itself from the file's announcement.
            TClipPlayer::TOptions announced;
            // No range is given this time; the player has to look it up in the still.
            announced.MotionPhoto = true;
            player.Open(still, announced);
            QTRY_VERIFY_WITH_TIMEOUT(player.State() != TClipPlayer::TState::Opening, 8000);
            QVERIFY2(player.State() == TClipPlayer::TState::Prepared, qPrintable(player.Error()));
            QCOMPARE(player.Frame().Width(), 64);
        }

        // Announced one byte off: no MP4 there, the still alone.
        QVERIFY(stillFile.open(QIODevice::ReadWrite | QIODevice::Append));
        // The announced offset still counts the clip's size back from the end, so it now points to
        // the clip's second byte. The range lies within the file, and only a look at the bytes
        // there can show that no MP4 starts at that place.
        stillFile.write("x");
        stillFile.close();
        QVERIFY(!ReadMotionPhotoClip(still));
        {
            TClipPlayer player;
            TClipPlayer::TOptions announced;
            announced.MotionPhoto = true;
            player.Open(still, announced);
            // Asked for the motion of a photo that has none to offer, the player ends in Failed
            // rather than staying in Opening.
            QTRY_COMPARE_WITH_TIMEOUT(player.State(), TClipPlayer::TState::Failed, 5000);
        }
        // A file that is not there: none.
        QVERIFY(!ReadMotionPhotoClip(folder.filePath(QStringLiteral("missing.jpg"))));
    }
};

VURIDEV_TEST(TestMotionPhoto)
#include "TestMotionPhoto.moc"
