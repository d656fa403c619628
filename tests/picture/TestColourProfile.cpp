#include "TestRegistry.h"
#include "common/Fixtures.h"
#include "common/PictureSamples.h"
#include "picture/colour/ColourProfile.h"
#include "picture/read/PictureReader.h"
#include "picture/thumbnail/ThumbnailMaker.h"

#include <QFile>
#include <QImage>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <lcms2.h>
#include <thread>
#include <vector>

namespace {

// The quadrant pattern of make-profiles.sh in sRGB, and where it is sampled.
constexpr std::uint32_t Pattern[4] = {0xE62828, 0x28C83C, 0x3246DC, 0xFAE63C};
constexpr int SampleX[4] = {8, 48, 8, 48};
constexpr int SampleY[4] = {8, 8, 28, 28};

int LargestDifference(std::uint32_t a, std::uint32_t b)
{
    int largest = 0;
    for (int shift : {0, 8, 16})
        largest = std::max(largest, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return largest;
}

TBitmap24 Load(const QString &file, QSize drawn = QSize())
{
    TPictureReader reader;
    TDecodedPicture picture;
    const TDrawSizeFunction drawSize = [drawn](QSize) { return drawn; };
    if (!reader.LoadFromFile(Fixture(file), picture, drawn.isEmpty() ? nullptr : drawSize))
        qWarning("%s", qPrintable(reader.LastError()));
    return std::move(picture.Pixels);
}

bool SameBits(const TBitmap24 &a, const TBitmap24 &b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return false;
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.Row(y), b.Row(y), static_cast<std::size_t>(a.Width()) * 3) != 0)
            return false;
    return true;
}

// Light left by ink, as plain ink arithmetic has it: the model of the CMYK
// profile below.
void InkToRgb(const double ink[4], double rgb[3])
{
    for (int c = 0; c < 3; ++c)
        rgb[c] = (1 - ink[c]) * (1 - ink[3]);
}

int SampleInk(const cmsUInt16Number in[], cmsUInt16Number out[], void *cargo)
{
    const double ink[4] = {in[0] / 65535.0, in[1] / 65535.0, in[2] / 65535.0, in[3] / 65535.0};
    double rgb[3];
    InkToRgb(ink, rgb);
    cmsCIELab lab;
    cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), rgb, &lab, 1);
    cmsFloat2LabEncoded(out, &lab);
    return 1;
}

// A CMYK profile whose colours are those of plain ink arithmetic: the CMYK
// profiles of Debian's icc-profiles-free are measurement files, not ICC.
QByteArray MakeInkProfile()
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL,
                                             INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 2.1);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsPipeline *lut = cmsPipelineAlloc(nullptr, 4, 3);
    cmsStage *grid = cmsStageAllocCLut16bit(nullptr, 17, 4, 3, nullptr);
    cmsStageSampleCLut16bit(grid, SampleInk, toLab, 0);
    cmsPipelineInsertStage(lut, cmsAT_BEGIN, grid);
    cmsWriteTag(profile, cmsSigAToB0Tag, lut);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    QByteArray bytes;
    cmsUInt32Number size = 0;
    if (cmsSaveProfileToMem(profile, nullptr, &size)) {
        bytes.resize(static_cast<qsizetype>(size));
        cmsSaveProfileToMem(profile, bytes.data(), &size);
    }
    cmsPipelineFree(lut);
    cmsCloseProfile(profile);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return bytes;
}

} // namespace

class TestColourProfile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void TaggedPicturesShowInSrgb_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("drawn");
        QTest::newRow("JPEG, APP2 profile") << QStringLiteral("profile-adobergb.jpg") << QSize();
        // Half size in each direction: converted after the reduced decode.
        QTest::newRow("JPEG reduced") << QStringLiteral("profile-adobergb.jpg") << QSize(33, 20);
        QTest::newRow("PNG, iCCP") << QStringLiteral("profile-adobergb.png") << QSize();
        QTest::newRow("TIFF, profile tag") << QStringLiteral("profile-adobergb.tif") << QSize();
        QTest::newRow("JPEG 2000, colr box") << QStringLiteral("profile-adobergb.jp2") << QSize();
        QTest::newRow("PNG, gAMA and cHRM") << QStringLiteral("profile-gamma18.png") << QSize();
    }
    void TaggedPicturesShowInSrgb()
    {
        QFETCH(QString, file);
        QFETCH(QSize, drawn);
        const TBitmap24 pixels = Load(file, drawn);
        QVERIFY(!pixels.IsEmpty());
        for (int i = 0; i < 4; ++i) {
            const int x = SampleX[i] * pixels.Width() / 66, y = SampleY[i] * pixels.Height() / 40;
            const std::uint32_t got = PixelAt(pixels, x, y);
            if (LargestDifference(got, Pattern[i]) > 2)
                QFAIL(qPrintable(QStringLiteral("quadrant %1: %2 instead of %3")
                                     .arg(i)
                                     .arg(got, 6, 16, QLatin1Char('0'))
                                     .arg(Pattern[i], 6, 16, QLatin1Char('0'))));
        }
    }

    // The strip's thumbnail from the Exif thumbnail is converted with the
    // picture's profile (the picture itself shows the pattern upside down,
    // so only the Exif thumbnail gives these colours where they are).
    void ExifThumbnailInSrgb()
    {
        TPictureReader reader;
        QImage thumbnail;
        QVERIFY(MakeThumbnail(reader, Fixture(QStringLiteral("profile-adobergb-thumb.jpg")),
                              QSize(80, 48), thumbnail));
        QCOMPARE(thumbnail.size(), QSize(66, 40));
        for (int i = 0; i < 4; ++i) {
            const auto got =
                static_cast<std::uint32_t>(thumbnail.pixel(SampleX[i], SampleY[i]) & 0xFFFFFF);
            QVERIFY2(LargestDifference(got, Pattern[i]) <= 2, qPrintable(QString::number(got, 16)));
        }
    }

    // CMYK ink goes through its profile, with 0 or (as Adobe writes it) 255
    // meaning no ink.
    void InkThroughItsProfile_data()
    {
        QTest::addColumn<int>("source");
        QTest::newRow("CMYK") << int(TColourSource::Cmyk);
        QTest::newRow("inverted CMYK") << int(TColourSource::InvertedCmyk);
    }
    void InkThroughItsProfile()
    {
        QFETCH(int, source);
        const QByteArray profile = MakeInkProfile();
        const TSrgbTransform transform = TSrgbTransform::Find(profile, TColourSource(source));
        QVERIFY(transform.IsValid());
        // Paper, full black, and half-strength inks (full-strength inks lie
        // where sRGB's steep curve makes any profile's rounding visible).
        const std::uint8_t inks[][4] = {{0, 0, 0, 0},     {0, 0, 0, 255},    {128, 0, 0, 0},
                                        {0, 128, 128, 0}, {64, 32, 128, 64}, {0, 0, 0, 128}};
        for (const auto &ink : inks) {
            std::uint8_t stored[4];
            double amount[4];
            for (int c = 0; c < 4; ++c) {
                stored[c] = TColourSource(source) == TColourSource::Cmyk ? ink[c] : 255 - ink[c];
                amount[c] = ink[c] / 255.0;
            }
            double rgb[3];
            InkToRgb(amount, rgb);
            std::uint8_t bgr[3];
            transform.ConvertRow(stored, bgr, 1);
            for (int c = 0; c < 3; ++c) {
                const long expected = std::lround(rgb[2 - c] * 255);
                // 4: the profile's grid of 17 points per ink interpolates
                // Lab, which is not linear in the ink.
                QVERIFY2(std::abs(bgr[c] - expected) <= 4,
                         qPrintable(QStringLiteral("ink %1 %2 %3 %4, channel %5: %6 instead of %7")
                                        .arg(ink[0])
                                        .arg(ink[1])
                                        .arg(ink[2])
                                        .arg(ink[3])
                                        .arg(c)
                                        .arg(bgr[c])
                                        .arg(expected)));
            }
        }
        // The same ink profile does not describe RGB pixels.
        QVERIFY(!TSrgbTransform::Find(profile, TColourSource::Bgr).IsValid());
    }

    // The same stored pixels without a profile and with a damaged one come out
    // as decoded, bit for bit, and far from what the profile would give.
    void UntaggedAndBrokenStayAsStored()
    {
        const TBitmap24 untagged = Load(QStringLiteral("profile-none.jpg"));
        const TBitmap24 broken = Load(QStringLiteral("profile-broken.jpg"));
        const TBitmap24 converted = Load(QStringLiteral("profile-adobergb.jpg"));
        QVERIFY(!untagged.IsEmpty());
        QVERIFY(SameBits(untagged, broken));
        QVERIFY(LargestDifference(PixelAt(untagged, 8, 8), PixelAt(converted, 8, 8)) > 20);
    }

    void DamagedProfilesGiveNoTransform_data()
    {
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<int>("source");
        const QByteArray adobe =
            ReadFile(QStringLiteral("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc"));
        QTest::newRow("empty") << QByteArray() << int(TColourSource::Bgr);
        QTest::newRow("cut short") << adobe.left(300) << int(TColourSource::Bgr);
        QTest::newRow("header only") << adobe.left(128) << int(TColourSource::Bgr);
        QTest::newRow("not a profile") << QByteArray(600, 'x') << int(TColourSource::Bgr);
        QByteArray tags = adobe;
        for (int i = 132; i < 200 && i < tags.size(); ++i)
            tags[i] = char(0xFF);
        QTest::newRow("tag table overwritten") << tags << int(TColourSource::Bgr);
        QTest::newRow("RGB profile for CMYK ink") << adobe << int(TColourSource::Cmyk);
        QTest::newRow("RGB profile for inverted CMYK") << adobe << int(TColourSource::InvertedCmyk);
    }
    void DamagedProfilesGiveNoTransform()
    {
        QFETCH(QByteArray, profile);
        QFETCH(int, source);
        QVERIFY(!TSrgbTransform::Find(profile, TColourSource(source)).IsValid());
        if (TColourSource(source) != TColourSource::Bgr)
            return;
        TBitmap24 pixels;
        QVERIFY(pixels.Resize(2, 1));
        pixels.Row(0)[0] = 10;
        QCOMPARE(ConvertToSrgb(pixels, profile), false);
        QCOMPARE(pixels.Row(0)[0], std::uint8_t(10));
    }

    // A profile seen again uses the transform made the first time, also when
    // several threads convert at once, and each gets the same pixels.
    void OneTransformPerProfile()
    {
        const TBitmap24 first = Load(QStringLiteral("profile-adobergb.jpg"));
        const int cached = CachedTransformCount();
        TBitmap24 results[4];
        {
            std::thread threads[4];
            for (int i = 0; i < 4; ++i)
                threads[i] = std::thread(
                    [&results, i] { results[i] = Load(QStringLiteral("profile-adobergb.jpg")); });
            for (std::thread &thread : threads)
                thread.join();
        }
        QCOMPARE(CachedTransformCount(), cached);
        for (const TBitmap24 &result : results)
            QVERIFY(SameBits(result, first));
    }

    // Matrix profiles convert through tables of their own; those give what
    // Little CMS gives, within one step, for every grey and a spread of
    // colours.
    void MatrixTablesAgreeWithLittleCms_data()
    {
        QTest::addColumn<QByteArray>("profile");
        const QByteArray adobe =
            ReadFile(QStringLiteral("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc"));
        if (!adobe.isEmpty())
            QTest::newRow("Adobe RGB (icc-profiles-free)") << adobe;
        // Display P3: the primaries of DCI-P3 with the white of D65.
        const double p3[8] = {0.3127, 0.3290, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060};
        QTest::newRow("Display P3, gamma 2.2") << ProfileFromGammaAndPrimaries(2.2, p3);
        QTest::newRow("sRGB primaries, gamma 1.0") << ProfileFromGammaAndPrimaries(1.0, nullptr);
        const double wide[8] = {0.3457, 0.3585, 0.7347, 0.2653, 0.1596, 0.8404, 0.0366, 0.0001};
        QTest::newRow("ProPhoto-like, gamma 1.8") << ProfileFromGammaAndPrimaries(1.8, wide);
    }
    void MatrixTablesAgreeWithLittleCms()
    {
        QFETCH(QByteArray, profile);
        QVERIFY(!profile.isEmpty());
        const TSrgbTransform transform = TSrgbTransform::Find(profile, TColourSource::Bgr);
        QVERIFY(transform.IsValid());
        QVERIFY(transform.UsesMatrixTables());

        std::vector<std::uint8_t> pixels;
        for (int v = 0; v < 256; ++v)
            pixels.insert(pixels.end(), 3, static_cast<std::uint8_t>(v));
        std::srand(7);
        for (int i = 0; i < 3 * 60001; ++i)
            pixels.push_back(static_cast<std::uint8_t>(std::rand() & 0xFF));
        const int count = static_cast<int>(pixels.size() / 3);
        std::vector<std::uint8_t> ours(pixels.size()), theirs(pixels.size());
        transform.ConvertRow(pixels.data(), ours.data(), count);

        cmsHPROFILE input = cmsOpenProfileFromMem(profile.constData(),
                                                  static_cast<cmsUInt32Number>(profile.size()));
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsHTRANSFORM exact = cmsCreateTransform(input, TYPE_BGR_8, srgb, TYPE_BGR_8,
                                                 INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
        QVERIFY(exact);
        cmsDoTransform(exact, pixels.data(), theirs.data(), static_cast<cmsUInt32Number>(count));
        cmsDeleteTransform(exact);
        cmsCloseProfile(srgb);
        cmsCloseProfile(input);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            if (std::abs(int(ours[i]) - int(theirs[i])) > 1)
                QFAIL(qPrintable(QStringLiteral("byte %1 of pixel %2: %3 instead of %4")
                                     .arg(i % 3)
                                     .arg(i / 3)
                                     .arg(ours[i])
                                     .arg(theirs[i])));
        // Pixel by pixel (the one-pixel form) gives the same bytes as the
        // whole row (four pixels at a time), and in place the same as into
        // another row.
        std::vector<std::uint8_t> single(pixels.size());
        for (int i = 0; i < count; ++i)
            transform.ConvertRow(pixels.data() + 3 * i, single.data() + 3 * i, 1);
        QVERIFY(single == ours);
        transform.ConvertRow(pixels.data(), pixels.data(), count);
        QVERIFY(pixels == ours);
    }

    // Equal values give equal profiles (so one cached transform); values
    // that describe no colours give none.
    void GammaProfilesAreStable()
    {
        const QByteArray a = ProfileFromGammaAndPrimaries(1.8, nullptr);
        QVERIFY(!a.isEmpty());
        QCOMPARE(ProfileFromGammaAndPrimaries(1.8, nullptr), a);
        QVERIFY(ProfileFromGammaAndPrimaries(0, nullptr).isEmpty());
        const double nonsense[8] = {0.3, 0, 0.6, 0.3, 0.3, 0.6, 0.15, 0.06};
        QVERIFY(ProfileFromGammaAndPrimaries(2.2, nonsense).isEmpty());
    }
};

VURIDEV_TEST(TestColourProfile)
#include "TestColourProfile.moc"
