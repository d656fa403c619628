/*
 * Decodes the fixture pictures and compares sizes and colours with known values. Expected results
 * come from two text files in the fixture folder, expected.txt and golden-checksums.txt, and from
 * rows written out here. A typical test loads a file through LoadFromFile, compares FullSize and
 * the bitmap's size, then samples one point in each quadrant of the common four-colour pattern.
 * Further tests pass LoadFromFile a callback that names the drawn size, or a background colour,
 * and check how the pixels change. One test counts the process's threads around a raw decode.
 */
#include "TestRegistry.h"
#include "common/Fixtures.h"
#include "common/PictureSamples.h"
#include "picture/read/PictureReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

// FNV-1a over the pixel bytes, row by row (padding excluded).
quint32 Checksum(const TBitmap24 &b)
{
    // Starts from the FNV offset basis; each byte is XORed in before the multiplication, and the
    // unsigned product wraps at 32 bits as FNV intends. A row of 66 pixels adds 198 bytes.
    // Changing the step or the byte order invalidates every value in golden-checksums.txt.
    quint32 hash = 2166136261u;
    for (int y = 0; y < b.Height(); ++y)
        for (int i = 0; i < b.Width() * 3; ++i)
            hash = (hash ^ b.Row(y)[i]) * 16777619u;
    return hash;
}

// The four quadrant colours every fixture shows, and the points they are
// sampled at (make-fixtures.sh).
constexpr std::uint32_t Pattern[4] = {0xE62828, 0x28C83C, 0x3246DC, 0xFAE63C};
// Read together with SampleY and Pattern by the same index: 0 is top left at 8,8, 1 top right at
// 48,8, 2 bottom left at 8,28 and 3 bottom right at 48,28. The three arrays must keep this order.
// The coordinates hold for a 66 x 40 picture and have to be scaled for any other size.
constexpr int SampleX[4] = {8, 48, 8, 48};
constexpr int SampleY[4] = {8, 8, 28, 28};

} // namespace

// The tolerance handed to Near follows the loss to be expected, from 0 for rows such as
// pattern.pxm, through 8 for JPEG files, to 12 for reduced decodes.
class TestReaderFixtures : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Rows come from expected.txt first, so a new line there adds a test without a change here;
    // the fixed rows follow.
    void DecodesEveryFormat_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QList<quint32>>("colours");
        QTest::addColumn<int>("tolerance");
        // What ImageMagick itself reads from the files it wrote.
        QFile expected(Fixture(QStringLiteral("expected.txt")));
        QVERIFY(expected.open(QIODevice::ReadOnly));
        while (!expected.atEnd()) {
            // simplified() drops the line end and folds runs of spaces into one, so the split
            // yields no empty fields between the values.
            const QStringList fields =
                QString::fromLatin1(expected.readLine()).simplified().split(QLatin1Char(' '));
            // A usable line has a name, a width, a height and four colours. Others are passed
            // over; a blank line, for instance, splits into one empty field.
            if (fields.size() != 7)
                continue;
            QList<quint32> colours;
            for (int i = 3; i < 7; ++i) {
                const QStringList rgb = fields[i].split(QLatin1Char(','));
                // Each colour is three decimal numbers from 0 to 255: 230,40,40 becomes 0xE62828.
                colours << ((rgb[0].toUInt() << 16) | (rgb[1].toUInt() << 8) | rgb[2].toUInt());
            }
            // Only these two endings get the wider tolerance of 8. Another lossy format listed in
            // expected.txt would be held to 2 unless its ending is added.
            const bool lossy = fields[0].endsWith(QLatin1String(".jpg")) ||
                               fields[0].endsWith(QLatin1String(".jpe"));
            QTest::newRow(qPrintable(fields[0]))
                << fields[0] << QSize(fields[1].toInt(), fields[2].toInt()) << colours
                << (lossy ? 8 : 2);
        }
        // Written by hand or by other encoders: the pattern itself.
        const QList<quint32> pattern(std::begin(Pattern), std::end(Pattern));
        // In the order of the sample points this means black on the left and white on the right,
        // in both halves.
        const QList<quint32> bilevel = {0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF};
        QTest::newRow("pattern.wmf")
            << QStringLiteral("pattern.wmf") << QSize(66, 40) << pattern << 2;
        QTest::newRow("pattern.hdp")
            << QStringLiteral("pattern.hdp") << QSize(66, 40) << pattern << 8;
        QTest::newRow("pattern.wdp")
            << QStringLiteral("pattern.wdp") << QSize(66, 40) << pattern << 8;
        QTest::newRow("pattern.pxm")
            << QStringLiteral("pattern.pxm") << QSize(66, 40) << pattern << 0;
        // DICOM: RGB as written; grey stretched over the range of its values.
        QTest::newRow("pattern.dcm")
            << QStringLiteral("pattern.dcm") << QSize(66, 40) << pattern << 0;
        // Weighted by 0.299, 0.587 and 0.114, the pattern's colours are greys of about 97, 136, 81
        // and 217. Stretching 81..217 to 0..255 gives 30, 103, 0 and 255, the four values expected
        // here.
        QTest::newRow("grey.dcm") << QStringLiteral("grey.dcm") << QSize(66, 40)
                                  << QList<quint32>{0x1E1E1E, 0x676767, 0x000000, 0xFFFFFF} << 0;
        QTest::newRow("fax-in-tiff.g3f")
            << QStringLiteral("fax-in-tiff.g3f") << QSize(66, 40) << bilevel << 0;
    }
    void DecodesEveryFormat()
    {
        QFETCH(QString, file);
        QFETCH(QSize, size);
        QFETCH(QList<quint32>, colours);
        QFETCH(int, tolerance);
        TPictureReader reader;
        TDecodedPicture picture;
        QVERIFY2(reader.LoadFromFile(Fixture(file), picture), qPrintable(reader.LastError()));
        // A load can succeed and still be marked as cut short, so success alone does not show that
        // the file was read to its end.
        QVERIFY(!reader.Truncated());
        QCOMPARE(picture.FullSize, size);
        // Without a callback for the drawn size the bitmap has to be as large as the picture. The
        // two sizes may differ only in the tests that ask for less.
        QCOMPARE(QSize(picture.Pixels.Width(), picture.Pixels.Height()), size);
        for (int i = 0; i < 4; ++i) {
            const std::uint32_t got = PixelAt(picture.Pixels, SampleX[i], SampleY[i]);
            QVERIFY2(Near(got, colours[i], tolerance),
                     qPrintable(QStringLiteral("sample %1: %2 instead of %3")
                                    .arg(i)
                                    .arg(got, 6, 16, QLatin1Char('0'))
                                    .arg(colours[i], 6, 16, QLatin1Char('0'))));
        }
    }

    // Golden checksums of the decoded pixels: any change in a decoder's
    // output shows here, also where the sample points cannot see it.
    void MatchesGoldenChecksums_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<quint32>("checksum");
        QFile golden(Fixture(QStringLiteral("golden-checksums.txt")));
        QVERIFY(golden.open(QIODevice::ReadOnly));
        while (!golden.atEnd()) {
            const QStringList fields =
                QString::fromLatin1(golden.readLine()).simplified().split(QLatin1Char(' '));
            // The checksum is hexadecimal. Lines that do not consist of exactly a name and a value
            // are skipped.
            if (fields.size() == 2)
                QTest::newRow(qPrintable(fields[0])) << fields[0] << fields[1].toUInt(nullptr, 16);
        }
    }
    void MatchesGoldenChecksums()
    {
        QFETCH(QString, file);
        QFETCH(quint32, checksum);
        TPictureReader reader;
        TDecodedPicture picture;
        QVERIFY2(reader.LoadFromFile(Fixture(file), picture), qPrintable(reader.LastError()));
        // Compared as hexadecimal text so that a failure prints both values in the notation of the
        // golden file.
        QCOMPARE(QString::number(Checksum(picture.Pixels), 16), QString::number(checksum, 16));
    }

    void IconsGiveTheirPicture_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("ico") << QStringLiteral("pattern.ico");
        QTest::newRow("cur") << QStringLiteral("pattern.cur");
    }
    void IconsGiveTheirPicture()
    {
        QFETCH(QString, file);
        TPictureReader reader;
        TDecodedPicture picture;
        QVERIFY2(reader.LoadFromFile(Fixture(file), picture), qPrintable(reader.LastError()));
        QCOMPARE(picture.FullSize, QSize(32, 32));
        // The pattern squeezed to 32 x 32: quadrants split near 16 and 13.
        QVERIFY(Near(PixelAt(picture.Pixels, 4, 4), Pattern[0], 6));
        // The sample coordinates 4 and 28 stay at least 9 pixels away from the splits, out of
        // reach of the colours that scaling blends there.
        QVERIFY(Near(PixelAt(picture.Pixels, 28, 4), Pattern[1], 6));
        QVERIFY(Near(PixelAt(picture.Pixels, 4, 28), Pattern[2], 6));
        QVERIFY(Near(PixelAt(picture.Pixels, 28, 28), Pattern[3], 6));
    }

    void RawFaxIsDecoded()
    {
        TPictureReader reader;
        TDecodedPicture picture;
        QVERIFY2(reader.LoadFromFile(Fixture(QStringLiteral("raw-fax.fax")), picture),
                 qPrintable(reader.LastError()));
        // A G3 line is a fixed fax width; the picture lies at its left.
        QVERIFY(picture.FullSize.width() >= 66);
        // The height is exact because every row of the picture is one fax line, while the width
        // has only a lower bound.
        QCOMPARE(picture.FullSize.height(), 40);
        // Both points lie within the 66 columns at the left. Black at 8 and white at 48 also fix
        // the polarity: an inverted decode would swap them.
        QCOMPARE(PixelAt(picture.Pixels, 8, 8), 0x000000u);
        QCOMPARE(PixelAt(picture.Pixels, 48, 8), 0xFFFFFFu);
    }

    // A raw decode leaves no threads behind on the thread that ran it: the
    // decode workers share the processors between pictures, and a team of
    // idle threads kept for each worker would only add up.
    void CameraRawLeavesNoThreadsBehind()
    {
        // hardware_concurrency() returns 0 when the number is unknown, and the test is skipped
        // then too.
        if (std::thread::hardware_concurrency() < 2)
            QSKIP("one processor: a team would have no threads anyway");
        // Linux lists one entry per thread in this folder. A new QDir on each call reads the
        // folder afresh, and the entries for the folder itself and its parent add the same amount
        // to both counts.
        const auto threads = [] { return QDir(QStringLiteral("/proc/self/task")).count(); };
        std::mutex mutex;
        std::condition_variable changed;
        // Shared by the two threads and guarded by the mutex: the worker sets decoded and loaded,
        // the test sets done.
        bool decoded = false, done = false, loaded = false;
        // The decoding thread stays alive, as a pool worker does, while the
        // threads are counted.
        std::thread worker([&] {
            TPictureReader reader;
            TDecodedPicture picture;
            const bool ok = reader.LoadFromFile(Fixture(QStringLiteral("camera.nef")), picture);
            // Taken only after the decode, so the lock is held just for handing over the result.
            std::unique_lock<std::mutex> lock(mutex);
            loaded = ok;
            decoded = true;
            changed.notify_all();
            // Waiting releases the mutex, which lets the test go on and count. The predicate keeps
            // a spurious wake-up from ending the thread early.
            changed.wait(lock, [&] { return done; });
        });
        // The worker already exists at this point and so is part of both counts; a difference
        // means other threads.
        const qsizetype before = threads();
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return decoded; });
        }
        // Counted while the worker is parked in its wait. After the join, threads kept for the
        // worker might have gone with it and the count would show nothing.
        const qsizetype after = threads();
        {
            const std::lock_guard<std::mutex> lock(mutex);
            // Set under the mutex so that the change cannot fall between the worker's look at done
            // and its going to sleep, where the notification would be lost.
            done = true;
        }
        changed.notify_all();
        worker.join();
        // The checks wait until after the join. A failing check returns from the function, and
        // destroying a thread that is still joinable ends the whole program.
        QVERIFY(loaded);
        QCOMPARE(after, before);
    }

    void CameraRawUsesPreviewOrDecodesTheMosaic()
    {
        TPictureReader reader;
        TDecodedPicture full;
        QVERIFY2(reader.LoadFromFile(Fixture(QStringLiteral("camera.nef")), full),
                 qPrintable(reader.LastError()));
        QCOMPARE(full.FullSize, QSize(66, 40));
        QCOMPARE(QSize(full.Pixels.Width(), full.Pixels.Height()), QSize(66, 40));
        // The mosaic, demosaiced: each quadrant keeps its strongest channel.
        auto strongest = [](std::uint32_t c) {
            // Gives 0 for red, 1 for green and 2 for blue, with ties going to the earlier channel:
            // 0x28C83C has 40, 200 and 60 and gives 1. The yellow quadrant is not sampled, as its
            // red and green, 250 and 230, lie too close together for this comparison.
            const int r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
            return r >= g && r >= b ? 0 : (g >= b ? 1 : 2);
        };
        QCOMPARE(strongest(PixelAt(full.Pixels, 8, 8)), 0);
        QCOMPARE(strongest(PixelAt(full.Pixels, 48, 8)), 1);
        QCOMPARE(strongest(PixelAt(full.Pixels, 8, 28)), 2);

        // Drawn smaller: the embedded JPEG preview, which holds the exact pattern.
        TDecodedPicture small;
        QVERIFY(reader.LoadFromFile(Fixture(QStringLiteral("camera.nef")), small,
                                    [](QSize) { return QSize(33, 20); }));
        // The full size stays that of the raw picture even when the pixels come from the preview.
        QCOMPARE(small.FullSize, QSize(66, 40));
        // The preview's own size is left open; it only has to cover what is drawn.
        QVERIFY(small.Pixels.Width() >= 33 && small.Pixels.Height() >= 20);
        // The sample points are scaled to the preview, multiplying before dividing: at a width of
        // 33, column 48 becomes 48 * 33 / 66 = 24, and at a height of 20, row 28 becomes 14.
        for (int i = 0; i < 4; ++i)
            QVERIFY(Near(PixelAt(small.Pixels, SampleX[i] * small.Pixels.Width() / 66,
                                 SampleY[i] * small.Pixels.Height() / 40),
                         Pattern[i], 10));
    }

    void AlphaIsComposedOverTheBackground_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<quint32>("background");
        QTest::newRow("png over black") << QStringLiteral("alpha.png") << 0x000000u;
        QTest::newRow("png over blue") << QStringLiteral("alpha.png") << 0x0000FFu;
        QTest::newRow("interlaced png over grey")
            << QStringLiteral("interlaced-alpha.png") << 0x808080u;
    }
    void AlphaIsComposedOverTheBackground()
    {
        QFETCH(QString, file);
        QFETCH(quint32, background);
        TPictureReader reader;
        TDecodedPicture picture;
        QVERIFY(reader.LoadFromFile(Fixture(file), picture, nullptr, background));
        // The first quadrant is opaque and the second fully transparent, so both must be exact:
        // one the pattern's colour, the other the background.
        QCOMPARE(PixelAt(picture.Pixels, 8, 8), Pattern[0]);
        QCOMPARE(PixelAt(picture.Pixels, 48, 8), background);
        // Half covered: halfway between the colour and the background.
        const std::uint32_t half = PixelAt(picture.Pixels, 8, 28);
        for (int shift : {0, 8, 16}) {
            // Worked out per channel. For the blue channel of 0x3246DC, which is 220, black gives
            // 110 and a background of 255 gives 475 / 2 = 237. The margin of 2 allows for rounding
            // and for an alpha that is not exactly one half.
            const int mix =
                (int((Pattern[2] >> shift) & 0xFF) + int((background >> shift) & 0xFF)) / 2;
            QVERIFY(std::abs(int((half >> shift) & 0xFF) - mix) <= 2);
        }
    }

    void TransparentGifShowsTheBackground()
    {
        TPictureReader reader;
        TDecodedPicture picture;
        QVERIFY(reader.LoadFromFile(Fixture(QStringLiteral("transparent.gif")), picture, nullptr,
                                    0x123456));
        // A GIF pixel is either transparent or opaque, so no blending is involved and both samples
        // are compared exactly.
        QCOMPARE(PixelAt(picture.Pixels, 48, 8), 0x123456u);
        QCOMPARE(PixelAt(picture.Pixels, 8, 8), Pattern[0]);
    }

    void DecodesNoMoreThanTheDrawnSize_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("drawn");
        QTest::addColumn<QSize>("decoded");
        // JPEG: the smallest M/8 covering the drawn size, 4/8 for 3/8 and
        // 8/8 for 7/8 (faster to decode).
        QTest::newRow("jpeg 1/8") << QStringLiteral("pattern.jpg") << QSize(8, 5) << QSize(9, 5);
        // Sizes round up: 2/8 of 66 is 16.5 and gives 17, and 2/8 of 40 is 10.
        QTest::newRow("jpeg 2/8") << QStringLiteral("pattern.jpg") << QSize(16, 10)
                                  << QSize(17, 10);
        QTest::newRow("jpeg 3/8 taken as 1/2")
            << QStringLiteral("pattern.jpg") << QSize(20, 12) << QSize(33, 20);
        // 4/8 would give 33 x 20, too small for 40 x 24, so 5/8 is taken: 41.25 rounds up to 42,
        // and 25 is exact.
        QTest::newRow("jpeg 5/8") << QStringLiteral("pattern.jpg") << QSize(40, 24)
                                  << QSize(42, 25);
        QTest::newRow("jpeg 7/8 taken as full")
            << QStringLiteral("pattern.jpg") << QSize(56, 34) << QSize(66, 40);
        // The width alone would be covered by 2/8, but the height of 16 needs more: 3/8 gives 15
        // rows and 4/8 gives 20. Both dimensions have to be covered.
        QTest::newRow("jpeg 1/2 by height")
            << QStringLiteral("pattern.jpg") << QSize(10, 16) << QSize(33, 20);
        QTest::newRow("jpeg full")
            << QStringLiteral("pattern.jpg") << QSize(66, 40) << QSize(66, 40);
        QTest::newRow("progressive jpeg 1/2")
            << QStringLiteral("progressive.jpg") << QSize(33, 20) << QSize(33, 20);
        // JPEG 2000: halved per resolution level while it still covers.
        QTest::newRow("jp2 level 2")
            << QStringLiteral("pattern.jp2") << QSize(16, 10) << QSize(17, 10);
        // A second halving would give 17 x 10, which no longer covers 20 x 11, so decoding stops
        // at 33 x 20. The next row stays at full size because 33 x 20 does not cover 40 x 24.
        QTest::newRow("j2k level 1")
            << QStringLiteral("pattern.j2k") << QSize(20, 11) << QSize(33, 20);
        QTest::newRow("jp2 full") << QStringLiteral("pattern.jp2") << QSize(40, 24)
                                  << QSize(66, 40);
        // Formats without a reduced decode keep their size.
        QTest::newRow("png") << QStringLiteral("pattern.png") << QSize(8, 5) << QSize(66, 40);
    }
    void DecodesNoMoreThanTheDrawnSize()
    {
        QFETCH(QString, file);
        QFETCH(QSize, drawn);
        QFETCH(QSize, decoded);
        TPictureReader reader;
        TDecodedPicture picture;
        // Starts out invalid, as -1 x -1, and so differs from 66 x 40 if the reader never calls
        // the callback.
        QSize askedWith;
        QVERIFY2(reader.LoadFromFile(Fixture(file), picture,
                                     [&](QSize full) {
                                         askedWith = full;
                                         return drawn;
                                     }),
                 qPrintable(reader.LastError()));
        // Formats with a reduced decode ask for the drawn size of the full size.
        if (decoded != QSize(66, 40))
            QCOMPARE(askedWith, QSize(66, 40));
        // FullSize reports the picture in the file, whatever reduction was used for the pixels.
        QCOMPARE(picture.FullSize, QSize(66, 40));
        // The decoded size must match exactly: larger would mean needless work, smaller would not
        // cover the drawn size. The colour is then taken at 1,1, which lies in the top-left
        // quadrant even in the smallest result of 9 x 5.
        QCOMPARE(QSize(picture.Pixels.Width(), picture.Pixels.Height()), decoded);
        // Still the right picture: the top-left quadrant's colour.
        QVERIFY(Near(PixelAt(picture.Pixels, 1, 1), Pattern[0], 12));
    }
};

VURIDEV_TEST(TestReaderFixtures)
#include "TestReaderFixtures.moc"
