/*
 * Checks reading of animated GIF, APNG and WebP files against fixtures with an 8 x 6 canvas.
 * ReadAnimationInfo gives frame count, delays and loop count without a decoder;
 * TAnimationDecoder::Open gives a decoder whose Next returns one composed frame after another
 * until it reports LoopEnd or Damaged, and Rewind starts the next loop. Most decoder tests go
 * through OpenBytes and PlayLoop, which collects a loop's frames and delays together with the step
 * that ended it. The remaining tests cover damaged and shortened files, the pixel budget and the
 * rule for very short delays.
 */
#include "TestRegistry.h"
#include "common/Fixtures.h"
#include "picture/read/Animation.h"
#include "picture/read/codecs/Codecs.h"

#include <QTest>
#include <vector>

namespace {

// Handed to each decoder opened here, and expected wherever a composed canvas is transparent. It
// differs from the four fixture colours, so a sample can tell an empty spot from a painted one.
constexpr std::uint32_t Background = 0x102030;

// The colours of tests/fixtures/make-animations.py, as 0xRRGGBB.
constexpr std::uint32_t Red = 0xE62828, Green = 0x28C83C, Blue = 0x3246DC, White = 0xFAFAFA;

// One pixel of one frame as it should be.
struct TSample
{
    // Frame counts from 0 and indexes TPlayed::Frames; X and Y are canvas coordinates, from the
    // top left, not relative to the part a frame repaints.
    int Frame, X, Y;
    std::uint32_t Rgb;
};
using TSamples = std::vector<TSample>;

std::uint32_t PixelAt(const TBitmap24 &bitmap, int x, int y)
{
    const std::uint8_t *p = bitmap.Row(y) + 3 * x;
    // Bytes lie as blue, green, red, so the third one goes to the top: 28 28 E6 in memory reads as
    // 0xE62828.
    return std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

// Each channel within tolerance.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 24; shift += 8) {
        // Channels are taken apart before subtracting; a difference of the whole numbers would let
        // a borrow from one channel spill into the next.
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance)
            return false;
    }
    return true;
}

// Green at alpha 128 over red, rounded as straight-alpha "over" rounds.
std::uint32_t HalfGreenOverRed()
{
    std::uint32_t rgb = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int top = (Green >> shift) & 0xFF, below = (Red >> shift) & 0xFF;
        // Adding 127 before the division by 255 rounds to the nearest level. Red gives (40 * 128 +
        // 230 * 127 + 127) / 255 = 135, green 120 and blue 50, so the result is 0x877832.
        rgb |= std::uint32_t((top * 128 + below * 127 + 127) / 255) << shift;
    }
    return rgb;
}

// Every frame of one loop, and how the loop ended.
struct TPlayed
{
    std::vector<TBitmap24> Frames;
    std::vector<int> Delays;
    // Stays at Frame when the loop was cut off by PlayLoop's bound; LoopEnd and Damaged are the
    // two real endings.
    TAnimationStep End = TAnimationStep::Frame;
};

TPlayed PlayLoop(TAnimationDecoder &decoder)
{
    TPlayed played;
    TAnimationFrame frame;
    // Bounded, so that a decoder that never ends fails instead of hanging.
    for (int i = 0; i <= decoder.Info().FrameCount; ++i) {
        const TAnimationStep step = decoder.Next(frame);
        if (step != TAnimationStep::Frame) {
            played.End = step;
            break;
        }
        // The same TAnimationFrame is filled again by the next call, so the pixels are copied out
        // here.
        played.Frames.push_back(frame.Pixels);
        played.Delays.push_back(frame.DelayMilliseconds);
    }
    return played;
}

// Returns null when the bytes are refused, with the reason in error. Tests that may meet huge
// canvas sizes pass a smaller maxPixels.
std::unique_ptr<TAnimationDecoder> OpenBytes(const QByteArray &bytes, QString &error,
                                             std::int64_t maxPixels = MaxPicturePixels)
{
    return TAnimationDecoder::Open(bytes, Background, error, maxPixels);
}

} // namespace

Q_DECLARE_METATYPE(TSamples)
Q_DECLARE_METATYPE(std::vector<int>)

class TestAnimation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void InfoWithoutDecoding_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("loopCount");
        QTest::addColumn<std::vector<int>>("delays");
        // ImageMagick's -loop 2 writes one repetition: two plays in all.
        QTest::newRow("GIF delays 0 and 1 as 100 ms")
            << "anim-delays.gif" << 2 << std::vector<int>{100, 100, 50, 200};
        QTest::newRow("GIF without loop extension plays once")
            << "anim-disposal.gif" << 1 << std::vector<int>{30, 40, 50, 60, 70};
        QTest::newRow("GIF damaged frame still counted")
            << "anim-damaged.gif" << 0 << std::vector<int>{100, 100, 100, 100};
        QTest::newRow("GIF wide codes") << "anim-wide-codes.gif" << 0 << std::vector<int>{200, 200};
        // 1/100 s, 0/0, 50/1000, 3/10, 7/0 (a denominator of 0 means 100).
        QTest::newRow("APNG fractions")
            << "anim-blend.png" << 2 << std::vector<int>{100, 100, 50, 300, 70};
        QTest::newRow("APNG hidden default image")
            << "anim-hidden-default.png" << 0 << std::vector<int>{200, 200};
        // The damage lies in a frame's data, which is not decoded here, so all four frames count;
        // DamagedFrameInTheMiddle shows that only two of them play.
        QTest::newRow("APNG damaged frame still counted")
            << "anim-damaged.png" << 0 << std::vector<int>{100, 100, 100, 100};
        QTest::newRow("WebP duration 0 as 100 ms")
            << "anim.webp" << 4 << std::vector<int>{100, 40, 250};
        QTest::newRow("WebP damaged frame still counted")
            << "anim-damaged.webp" << 0 << std::vector<int>{100, 100, 100, 100};
    }
    void InfoWithoutDecoding()
    {
        QFETCH(QString, file);
        QFETCH(int, loopCount);
        QFETCH(std::vector<int>, delays);
        const QByteArray bytes = ReadFile(Fixture(file));
        QVERIFY(!bytes.isEmpty());
        TAnimationInfo info;
        QVERIFY(ReadAnimationInfo(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                                  std::size_t(bytes.size()), info));
        QCOMPARE(info.CanvasSize, QSize(8, 6));
        QCOMPARE(info.FrameCount, int(delays.size()));
        QCOMPARE(info.LoopCount, loopCount);
        QCOMPARE(info.Delays, delays);
        // The loop's length must be the sum of the delays as played, after short ones were raised:
        // 100 + 100 + 50 + 200 = 450 for the first row, not the sum of the file's raw values.
        std::int64_t sum = 0;
        for (const int delay : delays)
            sum += delay;
        QCOMPARE(info.LoopMilliseconds, sum);
    }

    // One frame, another format, nothing or garbage: no animation, and no
    // decoder; the still path reads such files.
    void NotAnimations_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("single-frame GIF") << ReadFile(Fixture("pattern.gif"));
        QTest::newRow("still PNG") << ReadFile(Fixture("pattern.png"));
        QTest::newRow("APNG of one frame") << ReadFile(Fixture("anim-one-frame.png"));
        QTest::newRow("still WebP") << ReadFile(Fixture("foreign-oriented-6.webp"));
        QTest::newRow("JPEG") << ReadFile(Fixture("pattern.jpg"));
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("GIF signature only") << QByteArray("GIF89a");
        QTest::newRow("PNG signature only") << QByteArray("\x89PNG\r\n\x1a\n", 8);
        // The length is given because the text holds zero bytes, at the first of which a plain C
        // string would end: 4 + 4 + 4 + 4 + 8 = 24.
        QTest::newRow("RIFF WEBP garbage") << QByteArray("RIFF\x20\0\0\0WEBPVP8X garbage", 24);
        // 13 bytes are the GIF signature and version (6) and the logical screen descriptor (7), so
        // the header is valid and the failure has to come from what follows.
        QTest::newRow("GIF head then garbage")
            << ReadFile(Fixture("anim-delays.gif")).left(13) + QByteArray(200, '\x7f');
    }
    void NotAnimations()
    {
        QFETCH(QByteArray, bytes);
        TAnimationInfo info;
        QVERIFY(!ReadAnimationInfo(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                                   std::size_t(bytes.size()), info));
        // A refusal must leave the frame count at 0, so that a caller looking only at the info
        // finds no animation.
        QCOMPARE(info.FrameCount, 0);
        QString error;
        QVERIFY(!OpenBytes(bytes, error));
        QVERIFY(!error.isEmpty());
    }

    void FramesComposed_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<TSamples>("samples");
        const std::uint32_t B = Background;
        QTest::newRow("GIF whole frames")
            << "anim-delays.gif"
            << TSamples{{0, 7, 5, Red}, {1, 0, 0, Green}, {2, 3, 3, Blue}, {3, 7, 0, White}};
        // Disposal 1, 2 (to the background), 3 (to what was before), a
        // transparent index, a frame clipped by the canvas.
        QTest::newRow("GIF disposal")
            << "anim-disposal.gif"
            << TSamples{{0, 0, 0, Red},   {0, 5, 3, Red}, {1, 1, 1, Green}, {1, 4, 2, Green},
                        {1, 5, 1, Red},   {2, 1, 1, B},   {2, 4, 2, B},     {2, 5, 3, Blue},
                        {2, 6, 4, Blue},  {2, 7, 5, Red}, {3, 5, 3, Red},   {3, 4, 2, White},
                        {3, 6, 4, White}, {3, 1, 1, B},   {3, 7, 5, Red},   {4, 6, 4, Green},
                        {4, 7, 5, Green}, {4, 5, 3, Red}, {4, 4, 2, White}, {4, 5, 4, White}};
        QTest::newRow("GIF wide codes")
            << "anim-wide-codes.gif" << TSamples{{0, 0, 0, Red}, {1, 7, 5, Blue}};
        // Blend over and source, dispose to transparent and to what was before.
        QTest::newRow("APNG dispose and blend") << "anim-blend.png"
                                                << TSamples{{0, 0, 0, Red},
                                                            {1, 1, 1, HalfGreenOverRed()},
                                                            {1, 4, 2, HalfGreenOverRed()},
                                                            {1, 5, 1, Red},
                                                            {2, 1, 1, B},
                                                            {2, 5, 3, Blue},
                                                            {2, 6, 4, Blue},
                                                            {3, 5, 3, Red},
                                                            {3, 4, 2, White},
                                                            {3, 1, 1, B},
                                                            {3, 6, 4, White},
                                                            {4, 0, 0, B},
                                                            {4, 1, 1, B},
                                                            {4, 3, 0, Red},
                                                            {4, 5, 3, Red}};
        QTest::newRow("APNG palette, hidden default image")
            << "anim-hidden-default.png"
            << TSamples{{0, 0, 0, Red}, {0, 7, 5, Red}, {1, 0, 0, B}, {1, 7, 5, Blue}};
        QTest::newRow("WebP") << "anim.webp"
                              << TSamples{{0, 0, 0, Red}, {1, 4, 3, Green}, {2, 7, 5, Blue}};
    }
    void FramesComposed()
    {
        QFETCH(QString, file);
        QFETCH(TSamples, samples);
        QString error;
        const auto decoder = OpenBytes(ReadFile(Fixture(file)), error);
        QVERIFY2(decoder, qPrintable(error));
        const TPlayed played = PlayLoop(*decoder);
        QCOMPARE(played.End, TAnimationStep::LoopEnd);
        // Has to come before the samples: a failed QCOMPARE leaves the test, so indexing Frames by
        // s.Frame below cannot run past the end.
        QCOMPARE(int(played.Frames.size()), decoder->Info().FrameCount);
        QCOMPARE(played.Delays, decoder->Info().Delays);
        for (const TBitmap24 &frame : played.Frames)
            QCOMPARE(QSize(frame.Width(), frame.Height()), QSize(8, 6));
        for (const TSample &s : samples) {
            const std::uint32_t got = PixelAt(played.Frames[std::size_t(s.Frame)], s.X, s.Y);
            // One level of tolerance per channel leaves room for a different rounding in blending;
            // the message names frame, place and both colours in hex.
            QVERIFY2(Near(got, s.Rgb, 1), qPrintable(QStringLiteral("frame %1 at %2,%3: %4 not %5")
                                                         .arg(s.Frame)
                                                         .arg(s.X)
                                                         .arg(s.Y)
                                                         .arg(got, 6, 16, QChar('0'))
                                                         .arg(s.Rgb, 6, 16, QChar('0'))));
        }
    }

    // The still decoders, which the strip and the preview use, give the
    // animation's first frame; for an APNG whose IDAT image is not part of
    // the animation, too.
    void StillPictureIsTheFirstFrame_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("GIF") << "anim-disposal.gif";
        QTest::newRow("GIF wide codes") << "anim-wide-codes.gif";
        QTest::newRow("APNG") << "anim-blend.png";
        QTest::newRow("APNG hidden default image") << "anim-hidden-default.png";
        QTest::newRow("WebP") << "anim.webp";
    }
    void StillPictureIsTheFirstFrame()
    {
        QFETCH(QString, file);
        const QByteArray bytes = ReadFile(Fixture(file));
        TCodecInput input;
        // The input holds a bare pointer into bytes, so bytes must stay alive and unchanged until
        // the decoder has run.
        input.Data = reinterpret_cast<const std::uint8_t *>(bytes.constData());
        input.Size = std::size_t(bytes.size());
        // Both paths need the same background, since transparent pixels would otherwise differ and
        // the exact comparison at the end would fail.
        input.Background = Background;
        input.Extension = file.section('.', -1);
        TDecodedPicture still;
        TCodecResult result;
        const TDecoder decode = file.endsWith(".gif")   ? DecodeGif
                                : file.endsWith(".png") ? DecodePng
                                                        : DecodeWebp;
        QVERIFY2(decode(input, still, result), qPrintable(result.Error));
        QString error;
        const auto decoder = OpenBytes(bytes, error);
        QVERIFY2(decoder, qPrintable(error));
        TAnimationFrame frame;
        QCOMPARE(decoder->Next(frame), TAnimationStep::Frame);
        QCOMPARE(still.FullSize, QSize(8, 6));
        QVERIFY(still.Pixels.SamePixels(frame.Pixels));
    }

    // A second loop after Rewind gives the first one's frames again: disposal
    // state does not leak from the end of a loop into the next.
    void RewindPlaysTheSameLoop_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("GIF") << "anim-disposal.gif";
        QTest::newRow("APNG") << "anim-blend.png";
        QTest::newRow("WebP") << "anim.webp";
    }
    void RewindPlaysTheSameLoop()
    {
        QFETCH(QString, file);
        QString error;
        const auto decoder = OpenBytes(ReadFile(Fixture(file)), error);
        QVERIFY2(decoder, qPrintable(error));
        const TPlayed first = PlayLoop(*decoder);
        // Called after LoopEnd, when the canvas still holds the last frame and its pending
        // disposal; both have to be dropped for the first frame to come out the same.
        decoder->Rewind();
        const TPlayed second = PlayLoop(*decoder);
        QCOMPARE(second.End, TAnimationStep::LoopEnd);
        // Equal counts are checked first, because the loop below indexes both lists by the first
        // one's size.
        QCOMPARE(second.Frames.size(), first.Frames.size());
        for (std::size_t i = 0; i < first.Frames.size(); ++i)
            QVERIFY(second.Frames[i].SamePixels(first.Frames[i]));
    }

    // The frames before a damaged one come out; then the decoder has ended
    // for good, also after Rewind.
    void DamagedFrameInTheMiddle_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("GIF: undefined LZW code") << "anim-damaged.gif";
        QTest::newRow("APNG: no zlib stream") << "anim-damaged.png";
        QTest::newRow("WebP: overwritten data") << "anim-damaged.webp";
    }
    void DamagedFrameInTheMiddle()
    {
        QFETCH(QString, file);
        QString error;
        const auto decoder = OpenBytes(ReadFile(Fixture(file)), error);
        QVERIFY2(decoder, qPrintable(error));
        const TPlayed played = PlayLoop(*decoder);
        QCOMPARE(played.End, TAnimationStep::Damaged);
        // Two of the four counted frames come out; the third is the damaged one, and the intact
        // fourth is not reached, since later frames may build on it.
        QCOMPARE(int(played.Frames.size()), 2);
        QCOMPARE(PixelAt(played.Frames[0], 7, 5), Red);
        QCOMPARE(PixelAt(played.Frames[1], 7, 5), Green);
        QVERIFY(!decoder->Error().isEmpty());
        TAnimationFrame frame;
        decoder->Rewind();
        // The first two frames are good and could be played again, but the decoder must report
        // Damaged at once, so that a player does not loop over the start of a broken file.
        QCOMPARE(decoder->Next(frame), TAnimationStep::Damaged);
    }

    // A file cut short: the frames wholly in it play, the one it ends in is
    // damaged. An animated WebP must be whole to be read at all.
    void Truncated_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("cutBytes");
        QTest::addColumn<int>("framesPlayed"); // -1: no animation
        QTest::newRow("GIF inside the last frame") << "anim-delays.gif" << 5 << 3;
        QTest::newRow("GIF without its trailer") << "anim-delays.gif" << 1 << 4;
        // An IEND chunk takes 12 bytes: length, type and checksum of 4 each, without data. Cutting
        // 12 removes just that and all 5 frames play; cutting 20 reaches 8 bytes further, into the
        // last frame.
        QTest::newRow("APNG inside the last frame") << "anim-blend.png" << 20 << 4;
        QTest::newRow("APNG without IEND") << "anim-blend.png" << 12 << 5;
        QTest::newRow("WebP") << "anim.webp" << 10 << -1;
    }
    void Truncated()
    {
        QFETCH(QString, file);
        QFETCH(int, cutBytes);
        QFETCH(int, framesPlayed);
        QByteArray bytes = ReadFile(Fixture(file));
        bytes.chop(cutBytes);
        QString error;
        const auto decoder = OpenBytes(bytes, error);
        if (framesPlayed < 0) {
            QVERIFY(!decoder);
            QVERIFY(!error.isEmpty());
            return;
        }
        QVERIFY2(decoder, qPrintable(error));
        const TPlayed played = PlayLoop(*decoder);
        QCOMPARE(int(played.Frames.size()), framesPlayed);
        // The expected ending follows from the count: a GIF without its trailer plays 4 of 4 and
        // ends with LoopEnd, while one cut inside its last frame plays 3 of a counted 4 and ends
        // as Damaged.
        QCOMPARE(played.End, framesPlayed == decoder->Info().FrameCount ? TAnimationStep::LoopEnd
                                                                        : TAnimationStep::Damaged);
    }

    // Every byte of each animation changed in turn, and every length: each
    // either opens and plays to an end, or is refused. Fails only by crashing
    // or hanging (meaningful under the sanitizers).
    void DamageAnywhereEnds()
    {
        for (const char *name : {"anim-disposal.gif", "anim-blend.png", "anim-hidden-default.png",
                                 "anim.webp", "anim-wide-codes.gif"}) {
            const QByteArray original = ReadFile(Fixture(QString::fromLatin1(name)));
            for (int i = 0; i < original.size(); ++i) {
                for (const bool cut : {false, true}) {
                    QByteArray bytes = cut ? original.left(i) : original;
                    // XOR with a non-zero value changes the byte whatever it was. The copy is made
                    // anew for each position, so only one byte differs from the original at a
                    // time.
                    if (!cut)
                        bytes[i] = char(bytes[i] ^ 0x5A);
                    QString error;
                    // A small budget: a changed size byte may ask for a huge canvas.
                    const auto decoder = OpenBytes(bytes, error, 100'000);
                    if (decoder) {
                        const TPlayed played = PlayLoop(*decoder);
                        // Frame would mean that PlayLoop ran into its bound, so the decoder gave
                        // more frames than it had announced.
                        QVERIFY(played.End != TAnimationStep::Frame);
                    }
                }
            }
        }
    }

    // The canvas counts against the pixel budget of a still picture.
    void CanvasOverBudgetRefused()
    {
        QString error;
        QVERIFY(!TAnimationDecoder::Open(ReadFile(Fixture("anim-delays.gif")), Background, error,
                                         8 * 6 - 1));
        QVERIFY(error.contains(QStringLiteral("limit")));
        QVERIFY(TAnimationDecoder::Open(ReadFile(Fixture("anim-delays.gif")), Background, error,
                                        8 * 6));
    }

    void ShortDelaysPlayAsBrowsersPlayThem_data()
    {
        QTest::addColumn<int>("fileDelay");
        QTest::addColumn<int>("played");
        QTest::newRow("0") << 0 << 100;
        // The boundary lies between 10 and 11 ms: up to 10 a delay becomes 100, above it the value
        // is kept. GIF counts in hundredths, so 11 can come only from a format with finer steps.
        QTest::newRow("1 hundredth") << 10 << 100;
        QTest::newRow("11 ms") << 11 << 11;
        QTest::newRow("2 hundredths") << 20 << 20;
    }
    void ShortDelaysPlayAsBrowsersPlayThem()
    {
        QFETCH(int, fileDelay);
        QFETCH(int, played);
        QCOMPARE(PlayedDelay(fileDelay), played);
    }
};

// Q_OBJECT stands in a source file here, so the moc output has to be included in it, after the
// class it refers to.
VURIDEV_TEST(TestAnimation)
#include "TestAnimation.moc"
