/*
 * Checks how the picture reader copes with replies from its decoder helper, by putting small shell
 * scripts in the helper's place. Each script prints a fixed byte reply or misbehaves in one way,
 * and takes no notice of its input. A test writes its script into a temporary directory, names it
 * through SetDecoderHelper, then decodes and looks at the picture or the error. The helper setting
 * outlasts a single test, so cleanup() puts it back after each row.
 */
#include "TestRegistry.h"
#include "picture/read/PictureReader.h"
#include "picture/read/codecs/Codecs.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The formats that decode in a helper program: the decoder, its name in the
// messages, and a file of it that the reader hands to the helper.
struct THelperFormat
{
    THelperDecoder Decoder;
    const char *Name;
    const char *File;
};

// A format added here gets rows in all the tests below, but HandsOnTheHelpersProfile chooses its
// decode function by hand and needs a case for it too.
const THelperFormat HelperFormats[] = {
    {THelperDecoder::HdPhoto, "HD Photo", VURIDEV_FIXTURES "/pattern.hdp"},
    {THelperDecoder::Jxl, "JPEG XL", VURIDEV_MODERN_FIXTURES "/lossless.jxl"},
};

// The columns that say the format; a test's own columns follow.
void AddFormatColumns()
{
    // Kept as an int, which the tests cast back to THelperDecoder. The order of these two columns
    // must match the order in which AddRowsPerFormat streams its values.
    QTest::addColumn<int>("decoder");
    QTest::addColumn<QString>("file");
}

// Calls addRows once per format with a function that starts a row named
// "<format>: <name>", the format's columns filled.
template <typename TAddRows> void AddRowsPerFormat(TAddRows addRows)
{
    for (const THelperFormat &format : HelperFormats)
        addRows([&format](const char *name) -> QTestData & {
            // The new row is returned by reference with its first two values filled, so the caller
            // goes on streaming its own columns into it. For example, row("hangs") makes "HD
            // Photo: hangs" and then "JPEG XL: hangs".
            return QTest::addRow("%s: %s", format.Name, name)
                   << static_cast<int>(format.Decoder) << QString::fromLatin1(format.File);
        });
}

// Writes an executable shell script standing in for the decoder helper.
QString WriteHelper(const QTemporaryDir &dir, const QByteArray &body)
{
    // The script lives only as long as dir, so the caller must keep dir until the decode is over.
    const QString path = dir.filePath(QStringLiteral("helper.sh"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("#!/bin/sh\n" + body + "\n");
    // Closing writes out the buffered text and lets go of the file; Linux refuses to execute a
    // file that is still open for writing.
    file.close();
    // A newly created file has no execute permission, and without it the helper could not be
    // started.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

} // namespace

// HD Photo and JPEG XL files are decoded in a helper process; whatever that
// process does, the reader records a failure and goes on. Each case runs
// for both formats, so that both decoders reach the helper they were given.
class TestReaderHelpers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this slot by its name after every data row, failed ones included. By then the
    // row's temporary directory is gone, so a path left set would point at nothing.
    void cleanup()
    {
        for (const THelperFormat &format : HelperFormats)
            SetDecoderHelper(format.Decoder, QString(), 0);
    }

    void RecordsEveryWayTheHelperCanFail_data()
    {
        AddFormatColumns();
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<int>("baseMilliseconds");
        QTest::addColumn<QString>("error");
        AddRowsPerFormat([](auto row) {
            // $$ is the shell's own process number, so the helper process itself dies, and SIGSEGV
            // is signal 11.
            row("dies of a signal")
                << QByteArray("kill -SEGV $$") << 0 << QStringLiteral("signal 11");
            row("exits with an error")
                << QByteArray("exit 3") << 0 << QStringLiteral("exit status 3");
            row("exits without a reply")
                << QByteArray("exit 0") << 0 << QStringLiteral("incomplete reply");
            // With exec, sleep takes over the shell's process, so ending the helper leaves no
            // sleeping child behind. The base of 300 ms keeps the row far shorter than the 60
            // seconds.
            row("hangs") << QByteArray("exec sleep 60") << 300 << QStringLiteral("took too long");
            row("writes something else")
                << QByteArray("echo 'no picture here'") << 0 << QStringLiteral("malformed reply");
            // Size record: magic, width, height (little-endian 32-bit numbers).
            row("claims a giant picture")
                << QByteArray("printf 'HXS1\\377\\377\\377\\177\\377\\377\\377\\177'") << 0
                << QStringLiteral("exceed the limit");
            // "B" is byte 66 and "(" is byte 40, so the reply promises 66 x 40 pixels of 3
            // channels, 7920 bytes, and sends only 10.
            row("stops in the pixels")
                << QByteArray(
                       "printf 'HXS1B\\0\\0\\0(\\0\\0\\0HXR1\\0\\0\\0\\0\\3\\0\\0\\0\\0\\0\\0\\0'; "
                       "printf 'some bytes'")
                << 0 << QStringLiteral("incomplete reply");
            // The reply is complete, one pixel of three bytes; only the exit status of 1 tells
            // that something went wrong.
            row("sends pixels and fails")
                << QByteArray(
                       "printf "
                       "'HXS1\\1\\0\\0\\0\\1\\0\\0\\0HXR1\\0\\0\\0\\0\\3\\0\\0\\0\\0\\0\\0\\0'; "
                       "printf 'abc'; exit 1")
                << 0 << QStringLiteral("did not end cleanly");
            // The result record carries a status of 1, no channels and a text length of 5,
            // followed by the five bytes that must turn up in the error.
            row("reports a failure")
                << QByteArray("printf 'HXR1\\1\\0\\0\\0\\0\\0\\0\\0\\5\\0\\0\\0bad!!'") << 0
                << QStringLiteral("bad!!");
            // Profile record: magic, length, then the profile's bytes.
            row("sends a profile before the size") << QByteArray("printf 'HXP1\\4\\0\\0\\0abcd'")
                                                   << 0 << QStringLiteral("malformed reply");
            row("sends an empty profile")
                << QByteArray("printf 'HXS1\\1\\0\\0\\0\\1\\0\\0\\0HXP1\\0\\0\\0\\0'") << 0
                << QStringLiteral("malformed reply");
            // The length bytes 0, 0, 0, 1 are little-endian for 0x01000000, 16777216. The row
            // expects the length itself to be refused, not a wait for bytes that never come.
            row("sends a profile of 16 MB")
                << QByteArray("printf 'HXS1\\1\\0\\0\\0\\1\\0\\0\\0HXP1\\0\\0\\0\\1'") << 0
                << QStringLiteral("malformed reply");
            // "d" is byte 100, so 100 bytes are announced and 4 arrive.
            row("stops in the profile")
                << QByteArray("printf 'HXS1\\1\\0\\0\\0\\1\\0\\0\\0HXP1d\\0\\0\\0abcd'") << 0
                << QStringLiteral("incomplete reply");
            row("sends two profiles")
                << QByteArray(
                       "printf 'HXS1\\1\\0\\0\\0\\1\\0\\0\\0HXP1\\1\\0\\0\\0aHXP1\\1\\0\\0\\0a'")
                << 0 << QStringLiteral("malformed reply");
        });
    }
    void RecordsEveryWayTheHelperCanFail()
    {
        QFETCH(int, decoder);
        QFETCH(QString, file);
        QFETCH(QByteArray, script);
        QFETCH(int, baseMilliseconds);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString helper = WriteHelper(dir, script);
        QVERIFY(!helper.isEmpty());
        SetDecoderHelper(static_cast<THelperDecoder>(decoder), helper, baseMilliseconds);
        TPictureReader reader;
        TDecodedPicture picture;
        // The picture starts with known content, so that the last check can show a failed load
        // leaves it alone, even where a size or pixels had already arrived.
        picture.Pixels.Resize(2, 2);
        picture.Pixels.Fill(0x102030);
        const TBitmap24 before = picture.Pixels;
        QVERIFY(!reader.LoadFromFile(file, picture));
        QVERIFY2(reader.LastError().contains(error), qPrintable(reader.LastError()));
        QVERIFY(picture.Pixels.SamePixels(before));
    }

    // The helper's reply is read into the picture as it is; a one-pixel reply
    // shows the decoding end of the exchange without the library.
    void ReadsTheHelpersPixels_data()
    {
        AddFormatColumns();
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<quint32>("background");
        QTest::addColumn<quint32>("colour");
        AddRowsPerFormat(
            [](auto row) {
                // Bytes are stored in the order sent, blue first: 1, 2, 3 reads as 0x030201.
                row("three channels")
                    << QByteArray(
                           "printf "
                           "'HXS1\\1\\0\\0\\0\\1\\0\\0\\0HXR1\\0\\0\\0\\0\\3\\0\\0\\0\\0\\0\\0\\0"
                           "\\1\\2\\3'")
                    << 0x000000u << 0x030201u;
                // The fourth byte is the alpha. At 0 only the background may show; the first byte
                // of 255 would spoil the colour if alpha were ignored.
                row("four channels over the background")
                    << QByteArray(
                           "printf "
                           "'HXS1\\1\\0\\0\\0\\1\\0\\0\\0HXR1\\0\\0\\0\\0\\4\\0\\0\\0\\0\\0\\0\\0"
                           "\\377\\0\\0\\0'")
                    << 0x123456u << 0x123456u;
            });
    }
    void ReadsTheHelpersPixels()
    {
        QFETCH(int, decoder);
        QFETCH(QString, file);
        QFETCH(QByteArray, script);
        QFETCH(quint32, background);
        QFETCH(quint32, colour);
        QTemporaryDir dir;
        SetDecoderHelper(static_cast<THelperDecoder>(decoder), WriteHelper(dir, script), 0);
        TPictureReader reader;
        TDecodedPicture picture;
        QVERIFY2(reader.LoadFromFile(file, picture, nullptr, background),
                 qPrintable(reader.LastError()));
        // The size comes from the script's reply, not from the fixture, which is larger.
        QCOMPARE(picture.FullSize, QSize(1, 1));
        const std::uint8_t *p = picture.Pixels.Row(0);
        QCOMPARE((quint32(p[2]) << 16) | (quint32(p[1]) << 8) | p[0], colour);
    }

    // A profile before the result goes with the pixels to the colour
    // conversion; a decode without one hands on none.
    void HandsOnTheHelpersProfile_data()
    {
        AddFormatColumns();
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QByteArray>("profile");
        AddRowsPerFormat([](auto row) {
            row("with a profile") << QByteArray(
                                         "printf 'HXS1\\1\\0\\0\\0\\1\\0\\0\\0HXP1\\4\\0\\0\\0abcd"
                                         "HXR1\\0\\0\\0\\0\\3\\0\\0\\0\\0\\0\\0\\0\\1\\2\\3'")
                                  << QByteArray("abcd");
            row("without") << QByteArray("printf 'HXS1\\1\\0\\0\\0\\1\\0\\0\\0"
                                         "HXR1\\0\\0\\0\\0\\3\\0\\0\\0\\0\\0\\0\\0\\1\\2\\3'")
                           << QByteArray();
        });
    }
    void HandsOnTheHelpersProfile()
    {
        QFETCH(int, decoder);
        QFETCH(QByteArray, script);
        QFETCH(QByteArray, profile);
        QTemporaryDir dir;
        SetDecoderHelper(static_cast<THelperDecoder>(decoder), WriteHelper(dir, script), 0);
        // Any bytes will do, as the script never reads them. Calling the decoder directly shows
        // the profile before any colour conversion, so "abcd" need not be a real one.
        static const std::uint8_t bytes[] = {1, 2, 3, 4};
        TCodecInput input;
        input.Data = bytes;
        input.Size = sizeof bytes;
        TDecodedPicture picture;
        TCodecResult result;
        const TDecoder decode =
            static_cast<THelperDecoder>(decoder) == THelperDecoder::Jxl ? DecodeJxl : DecodeHdPhoto;
        QVERIFY2(decode(input, picture, result), qPrintable(result.Error));
        QCOMPARE(result.ColourProfile, profile);
        // The last byte sent is in its place, so the profile's length was consumed exactly and the
        // pixels after it were not shifted.
        QCOMPARE(picture.Pixels.Row(0)[2], std::uint8_t(3));
    }

    void RecordsAMissingHelper_data()
    {
        AddFormatColumns();
        AddRowsPerFormat([](auto row) { row("missing"); });
    }
    void RecordsAMissingHelper()
    {
        QFETCH(int, decoder);
        QFETCH(QString, file);
        QTemporaryDir dir;
        // The directory is new and empty, so the path cannot exist.
        SetDecoderHelper(static_cast<THelperDecoder>(decoder),
                         dir.filePath(QStringLiteral("no-such-helper")), 0);
        TPictureReader reader;
        TDecodedPicture picture;
        QVERIFY(!reader.LoadFromFile(file, picture));
        QVERIFY2(reader.LastError().contains(QLatin1String("cannot start")),
                 qPrintable(reader.LastError()));
    }
};

VURIDEV_TEST(TestReaderHelpers)
#include "TestReaderHelpers.moc"
