#include "TestRegistry.h"
#include "common/ClipSamples.h"
#include "common/PictureSamples.h"
#include "media/ClipFrame.h"
#include "view/ClipPicture.h"
#include "view/SeriesSurvey.h"
#include "view/ThumbnailStrip.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace {

int Brightness(std::uint32_t rgb)
{
    return int((rgb >> 16) & 0xFF) + int((rgb >> 8) & 0xFF) + int(rgb & 0xFF);
}

bool WhiteIsh(std::uint32_t rgb)
{
    return ((rgb >> 16) & 0xFF) > 220 && ((rgb >> 8) & 0xFF) > 220 && (rgb & 0xFF) > 220;
}

} // namespace

// Clips in the thumbnail strip and in the main window's preview: a frame of
// the clip, scaled as a picture of its size would be, with the play mark in
// the middle; a clip that cannot be read is shown as an unreadable picture.
class TestClipPictures : public QObject
{
    Q_OBJECT

    QTemporaryDir FFolder;
    QString FClip, FSideways, FBroken;

private Q_SLOTS:
    void initTestCase()
    {
        gst_init(nullptr, nullptr);
        FClip = FFolder.filePath(QStringLiteral("clip.mp4"));
        FSideways = FFolder.filePath(QStringLiteral("sideways.mov"));
        FBroken = FFolder.filePath(QStringLiteral("broken.mp4"));
        QVERIFY(WriteClip(FClip, H264Clip(160, 120, 15)));
        QVERIFY(WriteClip(FSideways, H264Clip(160, 120, 15)));
        QVERIFY(SetClipRotation(FSideways, 90));
        QFile broken(FBroken);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(QByteArray(3000, '\x33'));
    }

    void cleanupTestCase() { QTRY_COMPARE_WITH_TIMEOUT(LiveClipFrameReads(), 0, 10000); }

    // On mid grey: a white point in the middle, a darker disc round it, the
    // rest untouched; too small a picture gets none.
    void PlayMarkIsDrawnInTheMiddle()
    {
        TBitmap24 pixels(120, 90);
        pixels.Fill(0x808080);
        DrawPlayMark(pixels);
        QVERIFY(WhiteIsh(PixelAt(pixels, 61, 45)));
        // Left of the triangle, inside the disc (diameter 27).
        QVERIFY(Brightness(PixelAt(pixels, 49, 45)) < 3 * 0x60);
        QCOMPARE(PixelAt(pixels, 5, 5), 0x808080u);
        QCOMPARE(PixelAt(pixels, 60, 10), 0x808080u);
        QCOMPARE(PixelAt(pixels, 100, 45), 0x808080u);

        TBitmap24 tiny(8, 8);
        tiny.Fill(0x808080);
        DrawPlayMark(tiny);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                QCOMPARE(PixelAt(tiny, x, y), 0x808080u);
    }

    void StripShowsTheClipsFrameWithTheMark()
    {
        TThumbnailStrip strip;
        strip.LockPainting();
        for (const QString &file : {FClip, FBroken})
            strip.SetFileName(strip.AppendEntry(), file);
        strip.UnlockPainting();
        strip.resize(130, 400);
        strip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&strip));
        using TState = TThumbnailStrip::TThumbnailState;
        QTRY_COMPARE_WITH_TIMEOUT(strip.ThumbnailState(0), TState::Ready, 8000);
        QTRY_COMPARE_WITH_TIMEOUT(strip.ThumbnailState(1), TState::Unreadable, 8000);
        const QImage shot = strip.viewport()->grab().toImage();
        const QRect box = strip.Layout().ThumbnailRect(0);
        // The mark in the middle, the clip's frame round it: the test
        // pattern's light bar at the left edge of the 4:3 thumbnail.
        QVERIFY(WhiteIsh(shot.pixel(box.center() + QPoint(1, 0))));
        const int width = std::min(box.width(), 160);
        const QPoint leftBar(box.center().x() - width / 2 + 3, box.center().y());
        QVERIFY(Brightness(shot.pixel(leftBar)) > 450);
    }

    void PreviewOfAClipIsItsFrameWithTheMark_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("fullSize");
        QTest::newRow("landscape") << FClip << QSize(160, 120);
        QTest::newRow("filmed sideways") << FSideways << QSize(120, 160);
    }
    void PreviewOfAClipIsItsFrameWithTheMark()
    {
        QFETCH(QString, file);
        QFETCH(QSize, fullSize);
        TDecodeTarget target;
        target.Area = QSize(80, 80);
        target.Fit.AutoShrink = true;
        const TPreviewPicture preview = DecodePreview(file, target);
        QVERIFY(preview.Loaded);
        QCOMPARE(preview.FileName, file);
        const TDecodedPicture &picture = *preview.Picture;
        QCOMPARE(picture.FullSize, fullSize);
        // Reduced as a picture of that size is for the preview.
        const QSize drawn = target.DrawSize(fullSize);
        QVERIFY(drawn.width() < fullSize.width());
        QCOMPARE(QSize(picture.Pixels.Width(), picture.Pixels.Height()), drawn);
        const int cx = drawn.width() / 2, cy = drawn.height() / 2;
        QVERIFY(WhiteIsh(PixelAt(picture.Pixels, cx + 1, cy)));
        // The pattern's light bar: at the left edge, or on top when turned.
        const std::uint32_t bar = fullSize.width() > fullSize.height()
                                      ? PixelAt(picture.Pixels, 1, cy)
                                      : PixelAt(picture.Pixels, cx, 1);
        QVERIFY(Brightness(bar) > 450);
    }

    // As an unreadable picture: not loaded.
    void UnreadableClipPreviewsAsAnUnreadablePicture()
    {
        TDecodeTarget target;
        target.Area = QSize(80, 80);
        const TPreviewPicture clip = DecodePreview(FBroken, target);
        QCOMPARE(clip.FileName, FBroken);
        QVERIFY(!clip.Loaded);
        const TPreviewPicture missing =
            DecodePreview(FFolder.filePath(QStringLiteral("missing.mov")), target);
        QVERIFY(!missing.Loaded);
    }
};

VURIDEV_TEST(TestClipPictures)
#include "TestClipPictures.moc"
