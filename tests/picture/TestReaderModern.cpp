#include "ModernPattern.h"
#include "TestRegistry.h"
#include "model/PictureFormats.h"
#include "picture/colour/ColourProfile.h"
#include "picture/read/PictureReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace {

QString Fixture(const QString &name)
{
    return QStringLiteral(VURIDEV_MODERN_FIXTURES "/") + name;
}

// Mean and largest difference of every byte from the expected pattern.
std::pair<double, int> Difference(const TBitmap24 &pixels, bool turned)
{
    const int width = pixels.Width(), height = pixels.Height();
    const int storedWidth = turned ? height : width, storedHeight = turned ? width : height;
    const std::vector<std::uint8_t> rgb = ModernPattern(storedWidth, storedHeight);
    double sum = 0;
    int most = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const int sx = turned ? y : x, sy = turned ? storedHeight - 1 - x : y;
                const int expected =
                    rgb[(std::size_t(sy) * std::size_t(storedWidth) + std::size_t(sx)) * 3 +
                        std::size_t(2 - c)];
                const int d = std::abs(int(pixels.Row(y)[3 * x + c]) - expected);
                sum += d;
                most = std::max(most, d);
            }
    return {sum / (double(width) * height * 3), most};
}

// Everything written to stderr (file descriptor 2, where the libraries
// print) from its making to Text().
class TStderrCapture
{
public:
    TStderrCapture()
    {
        std::fflush(stderr);
        FFile = std::tmpfile();
        FSaved = FFile ? dup(STDERR_FILENO) : -1;
        if (FSaved >= 0)
            dup2(fileno(FFile), STDERR_FILENO);
    }
    ~TStderrCapture() { Restore(); }
    TStderrCapture(const TStderrCapture &) = delete;
    TStderrCapture &operator=(const TStderrCapture &) = delete;

    bool Capturing() const { return FSaved >= 0; }

    QByteArray Text()
    {
        Restore();
        QByteArray text;
        if (!FFile)
            return text;
        std::rewind(FFile);
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, FFile)) > 0)
            text.append(buffer, qsizetype(n));
        return text;
    }

private:
    void Restore()
    {
        if (FSaved >= 0) {
            std::fflush(stderr);
            dup2(FSaved, STDERR_FILENO);
            close(FSaved);
            FSaved = -1;
        }
    }

    std::FILE *FFile = nullptr;
    int FSaved = -1;
};

} // namespace

// HEIC, AVIF, WebP and JPEG XL, from fixtures the build writes through the
// libraries' own encoders.
class TestReaderModern : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void FormatTableKnowsThem_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"a.heic", "a.HEIF", "a.hif", "a.avif", "a.webp", "a.JXL"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void FormatTableKnowsThem()
    {
        QFETCH(QString, name);
        QVERIFY(IsPictureFile(name));
    }

    // Lossless files give the pattern exactly, lossy ones closely; a HEIF
    // transform and a JPEG XL orientation turn the picture upright once.
    void DecodesToThePattern_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("turned");
        QTest::addColumn<double>("meanLimit");
        QTest::newRow("lossless WebP") << "lossless.webp" << false << 0.0;
        QTest::newRow("lossless JPEG XL") << "lossless.jxl" << false << 0.0;
        QTest::newRow("animated WebP, first frame") << "animated.webp" << false << 0.0;
        QTest::newRow("lossy WebP") << "lossy.webp" << false << 4.0;
        QTest::newRow("lossy JPEG XL") << "lossy.jxl" << false << 3.0;
        QTest::newRow("HEIC") << "pattern.heic" << false << 4.0;
        QTest::newRow("AVIF") << "pattern.avif" << false << 4.0;
        QTest::newRow("HEIC turned") << "turned-6.heic" << true << 4.0;
        QTest::newRow("JPEG XL turned") << "turned-6.jxl" << true << 0.0;
        // An Exif orientation in these files only tells what the file's own
        // transform or orientation field already does: never applied twice,
        // and never without them.
        QTest::newRow("HEIC turned, Exif the same") << "turned-6-exif-6.heic" << true << 4.0;
        QTest::newRow("HEIC upright, Exif turned") << "exif-6.heic" << false << 4.0;
        QTest::newRow("JPEG XL turned, Exif the same") << "turned-6-exif-6.jxl" << true << 0.0;
        QTest::newRow("JPEG XL upright, Exif turned") << "exif-6.jxl" << false << 0.0;
    }
    void DecodesToThePattern()
    {
        QFETCH(QString, file);
        QFETCH(bool, turned);
        QFETCH(double, meanLimit);
        TPictureReader reader;
        TDecodedPicture picture;
        QVERIFY2(reader.LoadFromFile(Fixture(file), picture), qPrintable(reader.LastError()));
        const QSize expected = turned ? QSize(48, 64) : QSize(64, 48);
        QCOMPARE(picture.FullSize, expected);
        QCOMPARE(QSize(picture.Pixels.Width(), picture.Pixels.Height()), expected);
        const auto [mean, most] = Difference(picture.Pixels, turned);
        QVERIFY2(mean <= meanLimit,
                 qPrintable(QStringLiteral("mean %1, most %2").arg(mean).arg(most)));
        if (meanLimit == 0.0)
            QCOMPARE(most, 0);
    }

    // WebP decodes to the drawn size with the decoder's own scaling; a HEIF
    // file takes its thumbnail item when that covers the drawn size, and
    // the full picture when it does not. The full size is told either way.
    void DecodesToSize_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("drawn");
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<QSize>("full");
        QTest::newRow("WebP reduced")
            << "lossless.webp" << QSize(16, 12) << QSize(16, 12) << QSize(64, 48);
        QTest::newRow("WebP lossy reduced, odd sides")
            << "lossy-odd.webp" << QSize(30, 22) << QSize(30, 22) << QSize(65, 49);
        QTest::newRow("WebP with alpha reduced")
            << "alpha.webp" << QSize(32, 24) << QSize(32, 24) << QSize(64, 48);
        QTest::newRow("HEIF thumbnail")
            << "thumbnail.heic" << QSize(40, 30) << QSize(64, 48) << QSize(256, 192);
        QTest::newRow("HEIF thumbnail too small, halved")
            << "thumbnail.heic" << QSize(100, 75) << QSize(128, 96) << QSize(256, 192);
        QTest::newRow("HEIF thumbnail too small, not halved")
            << "thumbnail.heic" << QSize(129, 97) << QSize(256, 192) << QSize(256, 192);
    }
    void DecodesToSize()
    {
        QFETCH(QString, file);
        QFETCH(QSize, drawn);
        QFETCH(QSize, pixels);
        QFETCH(QSize, full);
        TPictureReader reader;
        TDecodedPicture picture;
        QVERIFY2(reader.LoadFromFile(Fixture(file), picture, [drawn](QSize) { return drawn; }),
                 qPrintable(reader.LastError()));
        QCOMPARE(picture.FullSize, full);
        QCOMPARE(QSize(picture.Pixels.Width(), picture.Pixels.Height()), pixels);
        // The red corner is where it belongs, whichever item was read.
        QVERIFY(picture.Pixels.Row(1)[5] > 180 && picture.Pixels.Row(1)[3] < 80);
    }

    // A HEIF picture drawn at half its size or less is halved as it is
    // copied out: each pixel shows what the full decode shows averaged over
    // its 2 x 2 pixels, odd sides rounded up. It starts from the decoded
    // planes where the picture is coded as 4:2:0 (odd sides, a crop and a
    // turn included), from libheif's RGB where it is not (4:4:4) or where
    // libheif cannot read its colour box.
    void DecodesAtHalfSize_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("drawn");
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<double>("meanLimit");
        QTest::newRow("HEIC, half") << "pattern.heic" << QSize(30, 22) << QSize(32, 24) << 0.5;
        QTest::newRow("HEIC turned, half")
            << "turned-6.heic" << QSize(22, 30) << QSize(24, 32) << 0.5;
        QTest::newRow("AVIF, half") << "pattern.avif" << QSize(16, 12) << QSize(32, 24) << 0.5;
        QTest::newRow("HEIC, half, odd sides")
            << "odd.heic" << QSize(30, 22) << QSize(33, 25) << 0.5;
        QTest::newRow("HEIC 4:4:4, half")
            << "chroma444.heic" << QSize(30, 22) << QSize(32, 24) << 0.5;
        QTest::newRow("AVIF naming an unknown transfer, half")
            << "unknown-transfer.avif" << QSize(30, 22) << QSize(32, 24) << 0.5;
        QTest::newRow("HEIC, more than half")
            << "pattern.heic" << QSize(40, 30) << QSize(64, 48) << 0.5;
    }
    void DecodesAtHalfSize()
    {
        QFETCH(QString, file);
        QFETCH(QSize, drawn);
        QFETCH(QSize, pixels);
        QFETCH(double, meanLimit);
        TPictureReader reader;
        TDecodedPicture full, reduced;
        QVERIFY2(reader.LoadFromFile(Fixture(file), full), qPrintable(reader.LastError()));
        QVERIFY2(reader.LoadFromFile(Fixture(file), reduced, [drawn](QSize) { return drawn; }),
                 qPrintable(reader.LastError()));
        QCOMPARE(reduced.FullSize, full.FullSize);
        QCOMPARE(QSize(reduced.Pixels.Width(), reduced.Pixels.Height()), pixels);
        const int width = full.Pixels.Width(), height = full.Pixels.Height();
        if (pixels != QSize((width + 1) / 2, (height + 1) / 2))
            return;
        // A swapped channel or a wrong row differs everywhere.
        double sum = 0;
        int most = 0;
        for (int y = 0; y < pixels.height(); ++y)
            for (int x = 0; x < pixels.width(); ++x)
                for (int c = 0; c < 3; ++c) {
                    const int x0 = 2 * x, x1 = std::min(2 * x + 1, width - 1);
                    const int y0 = 2 * y, y1 = std::min(2 * y + 1, height - 1);
                    const double mean =
                        (full.Pixels.Row(y0)[3 * x0 + c] + full.Pixels.Row(y0)[3 * x1 + c] +
                         full.Pixels.Row(y1)[3 * x0 + c] + full.Pixels.Row(y1)[3 * x1 + c]) /
                        4.0;
                    const double d = std::abs(reduced.Pixels.Row(y)[3 * x + c] - mean);
                    sum += d;
                    most = std::max(most, int(std::lround(d)));
                }
        const double mean = sum / (double(pixels.width()) * pixels.height() * 3);
        QVERIFY2(mean <= meanLimit && most <= 64,
                 qPrintable(QStringLiteral("mean %1, most %2").arg(mean).arg(most)));
    }

    // Truncated, damaged and mislabelled files are failures with a reason.
    void DamagedFilesFail_data()
    {
        QTest::addColumn<QString>("file");
        for (const char *kind : {"truncated", "corrupt"})
            for (const char *extension : {"heic", "avif", "webp", "jxl"})
                QTest::addRow("%s %s", kind, extension)
                    << QStringLiteral("%1.%2").arg(QLatin1String(kind), QLatin1String(extension));
    }
    void DamagedFilesFail()
    {
        QFETCH(QString, file);
        TPictureReader reader;
        TDecodedPicture picture;
        QVERIFY(!reader.LoadFromFile(Fixture(file), picture));
        QVERIFY(!reader.LastError().isEmpty());
    }

    // Truncated, damaged and mislabelled files fail without a word on
    // stderr (libjxl prints what it finds wrong, so JPEG XL decodes in a
    // helper whose stderr goes nowhere); JPEG XL tells which it was.
    void DamagedFilesFailQuietly_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("as");
        QTest::addColumn<QString>("reason");
        for (const char *kind : {"truncated", "corrupt"})
            for (const char *extension : {"heic", "avif", "webp"})
                QTest::addRow("%s %s", kind, extension)
                    << QStringLiteral("%1.%2").arg(QLatin1String(kind), QLatin1String(extension))
                    << QString() << QString();
        QTest::newRow("JPEG XL that ends too early")
            << "truncated.jxl" << QString() << "JPEG XL: the file ends too early";
        QTest::newRow("damaged JPEG XL") << "corrupt.jxl" << QString() << "JPEG XL: damaged file";
        QTest::newRow("AVIF named JPEG XL") << "pattern.avif"
                                            << "x.jxl"
                                            << "JPEG XL: not a JPEG XL file";
        QTest::newRow("JPEG XL named AVIF") << "lossless.jxl"
                                            << "x.avif" << QString();
        QTest::newRow("HEIC named WebP") << "pattern.heic"
                                         << "x.webp" << QString();
    }
    void DamagedFilesFailQuietly()
    {
        QFETCH(QString, file);
        QFETCH(QString, as);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QString path = Fixture(file);
        if (!as.isEmpty()) {
            path = dir.filePath(as);
            QVERIFY(QFile::copy(Fixture(file), path));
        }
        TPictureReader reader;
        TDecodedPicture picture;
        TStderrCapture capture;
        QVERIFY(capture.Capturing());
        const bool loaded = reader.LoadFromFile(path, picture);
        const QByteArray printed = capture.Text();
        QVERIFY(!loaded);
        QVERIFY2(printed.isEmpty(), printed.constData());
        QVERIFY(!reader.LastError().isEmpty());
        if (!reason.isEmpty())
            QVERIFY2(reader.LastError().endsWith(QStringLiteral(": ") + reason),
                     qPrintable(reader.LastError()));
    }

    // Transparent JPEG XL and WebP pixels are composed over the background:
    // the opaque third shows the pattern, the clear third the background, the
    // half-covering third their mean.
    void TransparencyIsComposed_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("JPEG XL") << "alpha.jxl";
        QTest::newRow("WebP") << "alpha.webp";
    }
    void TransparencyIsComposed()
    {
        QFETCH(QString, file);
        const std::uint32_t background = 0x336699;
        TPictureReader reader;
        TDecodedPicture picture;
        QVERIFY2(reader.LoadFromFile(Fixture(file), picture, nullptr, background),
                 qPrintable(reader.LastError()));
        const int width = 64, height = 48;
        QCOMPARE(QSize(picture.Pixels.Width(), picture.Pixels.Height()), QSize(width, height));
        const std::vector<std::uint8_t> rgb = ModernPattern(width, height);
        int most = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int alpha = ModernPatternAlpha(x, width);
                for (int c = 0; c < 3; ++c) {
                    const int stored =
                        rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3 +
                            std::size_t(c)];
                    const int back = int(background >> (16 - 8 * c)) & 0xFF;
                    const double expected = (stored * alpha + back * (255 - alpha)) / 255.0;
                    const int shown = picture.Pixels.Row(y)[3 * x + 2 - c];
                    most = std::max(most, int(std::lround(std::abs(shown - expected))));
                }
            }
        QVERIFY2(most <= 1, qPrintable(QString::number(most)));
    }

    // A picture whose coded stream is larger than the size its file declares
    // fails at once, before the decoder makes the coded size's pixels: the
    // second file declares 64 x 48 and codes 64703 x 65534, which took the
    // machine's memory.
    void CodedLargerThanDeclaredFails_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("declared 64 x 48, coded 1024 x 768") << Fixture("coded-larger.heic");
        QTest::newRow("declared 64 x 48, coded 64703 x 65534")
            << QStringLiteral(VURIDEV_FIXTURES "/heif-coded-65534-high.heic");
    }
    void CodedLargerThanDeclaredFails()
    {
        QFETCH(QString, file);
        TPictureReader reader;
        TDecodedPicture picture;
        QVERIFY(!reader.LoadFromFile(file, picture));
        QVERIFY2(reader.LastError().contains(QLatin1String("limit")),
                 qPrintable(reader.LastError()));
    }

    // A profile in the file reaches the colour conversion: the tagged file
    // shows what its untagged twin (the same pixels) shows after conversion
    // from Adobe RGB, which differs clearly from the stored bytes.
    void EmbeddedProfilesAreConverted_data()
    {
        QTest::addColumn<QString>("tagged");
        QTest::addColumn<QString>("untagged");
        QTest::addColumn<int>("tolerance");
        QTest::newRow("HEIC, colr prof") << "profile-adobergb.heic"
                                         << "pattern.heic" << 1;
        QTest::newRow("WebP, ICCP chunk") << "profile-adobergb.webp"
                                          << "lossless.webp" << 0;
        QTest::newRow("JPEG XL, ICC in the codestream") << "profile-adobergb.jxl"
                                                        << "lossless.jxl" << 1;
    }
    void EmbeddedProfilesAreConverted()
    {
        QFETCH(QString, tagged);
        QFETCH(QString, untagged);
        QFETCH(int, tolerance);
        TPictureReader reader;
        TDecodedPicture shown, stored;
        QVERIFY2(reader.LoadFromFile(Fixture(tagged), shown), qPrintable(reader.LastError()));
        QVERIFY2(reader.LoadFromFile(Fixture(untagged), stored), qPrintable(reader.LastError()));
        QFile file(QStringLiteral("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        TBitmap24 expected = stored.Pixels;
        QVERIFY(ConvertToSrgb(expected, file.readAll()));
        QCOMPARE(shown.Pixels.Width(), expected.Width());
        QCOMPARE(shown.Pixels.Height(), expected.Height());
        int fromExpected = 0, fromStored = 0;
        for (int y = 0; y < expected.Height(); ++y)
            for (int x = 0; x < 3 * expected.Width(); ++x) {
                const int value = shown.Pixels.Row(y)[x];
                fromExpected = std::max(fromExpected, std::abs(value - expected.Row(y)[x]));
                fromStored = std::max(fromStored, std::abs(value - stored.Pixels.Row(y)[x]));
            }
        QVERIFY2(fromExpected <= tolerance, qPrintable(QString::number(fromExpected)));
        QVERIFY2(fromStored > 10, qPrintable(QString::number(fromStored)));
    }

    void MislabelledFilesFail_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("as");
        QTest::newRow("WebP named HEIC") << "lossless.webp"
                                         << "x.heic";
        QTest::newRow("HEIC named WebP") << "pattern.heic"
                                         << "x.webp";
        QTest::newRow("JPEG XL named AVIF") << "lossless.jxl"
                                            << "x.avif";
        QTest::newRow("AVIF named JPEG XL") << "pattern.avif"
                                            << "x.jxl";
    }
    void MislabelledFilesFail()
    {
        QFETCH(QString, from);
        QFETCH(QString, as);
        QTemporaryDir dir;
        QVERIFY(QFile::copy(Fixture(from), dir.filePath(as)));
        TPictureReader reader;
        TDecodedPicture picture;
        QVERIFY(!reader.LoadFromFile(dir.filePath(as), picture));
        QVERIFY(!reader.LastError().isEmpty());
    }
};

VURIDEV_TEST(TestReaderModern)

#include "TestReaderModern.moc"
