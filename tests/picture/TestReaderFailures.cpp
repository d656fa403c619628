/*
 * Feeds the picture reader files it must refuse or can only partly decode, and checks the result,
 * the error text and what becomes of the caller's picture. Broken and truncated inputs come from
 * the fixture folder; oversized headers, a folder, pipes and an oddly named file are made in a
 * temporary folder. Qt Test runs a slot once for each row that its partner ending in _data adds,
 * and QFETCH reads the row by column name. A path goes through LoadFromFile, whose bool decides
 * whether LastError() or the sizes and Truncated() are looked at next. The closing test decodes on
 * one thread first and then compares decodes from a pool with that.
 */
#include "TestRegistry.h"
#include "common/Fixtures.h"
#include "model/PictureFormats.h"
#include "picture/read/PictureReader.h"
#include "picture/read/codecs/Codecs.h"
#include "picture/thumbnail/ThumbnailMaker.h"
#include "sys/FileNames.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A big-endian 32-bit value.
QByteArray Big32(quint32 v)
{
    // The highest byte goes first: 20001 is 0x4E21 and becomes 00 00 4E 21.
    QByteArray b(4, 0);
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (24 - 8 * i)) & 0xFF);
    return b;
}

// A PNG header that claims width x height pixels, followed by nothing.
QByteArray PngHeader(quint32 width, quint32 height)
{
    // The chunk length counts the data without the type: 4 + 4 + 5 = 13 bytes, the value given to
    // Big32 below. The explicit 5 keeps the zero bytes, at which a plain C string would end.
    QByteArray chunk = QByteArrayLiteral("IHDR") + Big32(width) + Big32(height) +
                       QByteArray("\x08\x02\x00\x00\x00", 5);
    const quint32 crc = 0; // never reached: the size is refused first
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + Big32(13) + chunk + Big32(crc);
}

// A JPEG start that claims width x height pixels.
QByteArray JpegHeader(quint16 width, quint16 height)
{
    // The frame length 0x0011 is 17: 2 for itself, 1 for the precision, 4 for the size, and the 10
    // closing bytes for three components. Height comes before width in this header, the reverse of
    // the PNG one; 65000 is written as FD E8.
    QByteArray b("\xFF\xD8\xFF\xC0\x00\x11\x08", 7);
    b += char(height >> 8);
    b += char(height & 0xFF);
    b += char(width >> 8);
    b += char(width & 0xFF);
    b += QByteArray("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
    return b;
}

} // namespace

// Has no fields: each test sets up its own readers, pictures and folders, so no slot depends on
// another having run.
class TestReaderFailures : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Every format a series counts either has a decoder, or the registry
    // marks it as one whose files show the background; and no decoder sits
    // behind a format the registry calls blank.
    void EveryCountedFormatDrawsOrShowsTheBackground()
    {
        for (int i = 0; i < FormatCount; ++i) {
            // The table is indexed by the format's number, so its order must follow the Id values;
            // an entry added out of place fails on the next line.
            const TPictureFormat &format = PictureFormats()[std::size_t(i)];
            QCOMPARE(int(format.Id), i);
            // Comparing the two bools catches both errors: a drawable format without a decoder,
            // and a decoder behind a format marked as not drawable. The format's name is the
            // failure message.
            QVERIFY2((DecoderForFormat(format.Id) != nullptr) == format.Drawable, format.Name);
        }
    }

    void RefusesBadFiles_data()
    {
        // The rows hold complete paths, so the test hands them to the reader as they are. One of
        // them, expected.txt, is the table that the decoding tests parse, a readable file that is
        // no picture.
        QTest::addColumn<QString>("file");
        for (const char *name :
             {"empty.jpg",        "corrupt.jpg",     "corrupt.png",      "corrupt.gif",
              "corrupt.tif",      "corrupt.jp2",     "corrupt.j2k",      "corrupt.bmp",
              "corrupt.pcx",      "corrupt.psd",     "corrupt.dcm",      "corrupt.hdp",
              "corrupt.nef",      "png-content.jpg", "jpeg-content.png", "jpeg-content.tif",
              "sample.emf",       "sample.iev",      "sample.lyr",       "sample.all",
              "no-such-file.jpg", "expected.txt"})
            QTest::newRow(name) << Fixture(QString::fromLatin1(name));
    }
    void RefusesBadFiles()
    {
        QFETCH(QString, file);
        TPictureReader reader;
        TDecodedPicture picture;
        // Gives the picture a recognisable content first. With an empty one, a failing load that
        // cleared or resized it could go unnoticed.
        picture.Pixels.Resize(3, 2);
        picture.Pixels.Fill(0xABCDEF);
        picture.FullSize = QSize(3, 2);
        const TBitmap24 before = picture.Pixels;
        QVERIFY(!reader.LoadFromFile(file, picture));
        QVERIFY(!reader.LastError().isEmpty());
        // The caller's picture is left as it was.
        QVERIFY(picture.Pixels.SamePixels(before));
        // FullSize is stored apart from the pixels, so it could change while they stay the same.
        QCOMPARE(picture.FullSize, QSize(3, 2));
    }

    void RefusesAFolderNamedLikeAPicture()
    {
        QTemporaryDir dir;
        // The name ends like a picture's, so only the kind of the directory entry tells the two
        // apart.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder-named.jpg")));
        TPictureReader reader;
        TDecodedPicture picture;
        QVERIFY(!reader.LoadFromFile(dir.filePath(QStringLiteral("folder-named.jpg")), picture));
        QVERIFY(reader.LastError().contains(QLatin1String("folder")));
    }

    void NamedPipesAreNeverOpened_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("JPEG") << QStringLiteral("x.jpg");
        QTest::newRow("TIFF") << QStringLiteral("Bild 2.tif");
    }
    void NamedPipesAreNeverOpened()
    {
        // A pipe without a writer: opening it for reading would wait for
        // good, so this test fails by hanging if the reader or the thumbnail
        // maker ever opens it.
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString pipe = dir.filePath(name);
        // mkfifo takes the name as bytes, hence encodeName. Mode 0600 lets the owner read the
        // pipe, so a refusal does not come from its permissions.
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        TPictureReader reader;
        TDecodedPicture picture;
        QVERIFY(!reader.LoadFromFile(pipe, picture));
        // The wording matters here: it shows that the refusal came from the kind of file and not
        // from a decoder that found no data.
        QVERIFY(reader.LastError().contains(QLatin1String("not a regular file")));
        QImage thumbnail;
        // The thumbnail maker receives the path itself as well as the reader, so its handling of a
        // pipe is checked separately.
        QVERIFY(!MakeThumbnail(reader, pipe, QSize(80, 60), thumbnail));
    }

    void ShowsALatin1Name()
    {
        // The name's bytes as the listing gives them, not valid UTF-8.
        QTemporaryDir dir;
        // FC and DF are u-umlaut and sharp s in Latin-1; FC cannot occur in UTF-8 at all.
        const QByteArray bytes = QFile::encodeName(dir.path()) + "/Gr\xFC\xDF.jpg";
        // The copy is made under a plain name and then renamed by the system call, which takes the
        // raw bytes without a conversion from QString.
        QVERIFY(QFile::copy(Fixture(QStringLiteral("pattern.jpg")), dir.filePath("x")));
        QCOMPARE(::rename(QFile::encodeName(dir.filePath("x")).constData(), bytes.constData()), 0);
        // The QString made here must lead the reader and the thumbnail maker back to the same
        // bytes on disk, or neither finds the file.
        const QString name = FileNameFromBytes(bytes.constData(), std::size_t(bytes.size()));
        TPictureReader reader;
        TDecodedPicture picture;
        QVERIFY2(reader.LoadFromFile(name, picture), qPrintable(reader.LastError()));
        QCOMPARE(picture.FullSize, QSize(66, 40));
        QImage thumbnail;
        // 33 x 20 is exactly half of 66 x 40, so the proportions leave no rounding and the
        // thumbnail's size can be compared exactly.
        QVERIFY(MakeThumbnail(reader, name, QSize(33, 20), thumbnail));
        QCOMPARE(thumbnail.size(), QSize(33, 20));
        // QTemporaryDir cannot name this file to remove it.
        QCOMPARE(::unlink(bytes.constData()), 0);
    }

    void RefusesPicturesBeyondThePixelBudget_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        // 20001 x 20000 makes 400,020,000 pixels. The JPEG row makes 4,225,000,000, more than a
        // signed 32-bit integer holds.
        QTest::newRow("png 20001 x 20000") << QStringLiteral("huge.png") << PngHeader(20001, 20000);
        QTest::newRow("jpeg 65000 x 65000")
            << QStringLiteral("huge.jpg") << JpegHeader(65000, 65000);
        // Zero width gives a product of 0, which no upper limit on the pixel count would stop.
        QTest::newRow("png zero width") << QStringLiteral("zero.png") << PngHeader(0, 10);
    }
    void RefusesPicturesBeyondThePixelBudget()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing writes out what QFile still buffers, so it has to come before the reader opens
        // the same path.
        file.close();
        TPictureReader reader;
        TDecodedPicture picture;
        QVERIFY(!reader.LoadFromFile(file.fileName(), picture));
        QVERIFY(!reader.LastError().isEmpty());
    }

    // A file cut short shows what it held, marked as truncated; where nothing
    // was decodable the load fails.
    void ShowsWhatATruncatedFileHeld_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("jpeg") << QStringLiteral("truncated.jpg") << true;
        QTest::newRow("png") << QStringLiteral("truncated.png") << true;
        QTest::newRow("gif") << QStringLiteral("truncated.gif") << true;
        // Read sample by sample; its directory comes before the pixels.
        QTest::newRow("tiff, 16-bit CMYK") << QStringLiteral("truncated-cmyk16.tif") << true;
        // The directory of these lies behind the pixels, so nothing is left.
        QTest::newRow("tiff") << QStringLiteral("truncated.tif") << false;
        // Rows marked false must fail with an error text instead of giving an empty picture.
        QTest::newRow("jp2") << QStringLiteral("truncated.jp2") << false;
        QTest::newRow("pcx") << QStringLiteral("truncated.pcx") << false;
        QTest::newRow("raw") << QStringLiteral("truncated.nef") << false;
    }
    void ShowsWhatATruncatedFileHeld()
    {
        QFETCH(QString, file);
        QFETCH(bool, decodes);
        TPictureReader reader;
        TDecodedPicture picture;
        // The null third argument stands where other tests pass a callback for the drawn size, so
        // no smaller decode is asked for. The last argument is the background colour.
        const bool ok = reader.LoadFromFile(Fixture(file), picture, nullptr, 0x010203);
        QCOMPARE(ok, decodes);
        // After a refusal only the error text is checked; Truncated() and the sizes are looked at
        // for a load that succeeded.
        if (!ok) {
            QVERIFY(!reader.LastError().isEmpty());
            return;
        }
        QVERIFY(reader.Truncated());
        QCOMPARE(picture.FullSize, QSize(66, 40));
        // The bitmap keeps the full 66 x 40 and is not cropped to the rows that were present.
        QCOMPARE(QSize(picture.Pixels.Width(), picture.Pixels.Height()), QSize(66, 40));
    }

    void TruncatedFilesWithoutAMarkDecodeOrFail_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("bmp") << QStringLiteral("truncated.bmp");
        QTest::newRow("hdp") << QStringLiteral("truncated.hdp");
    }
    void TruncatedFilesWithoutAMarkDecodeOrFail()
    {
        QFETCH(QString, file);
        TPictureReader reader;
        TDecodedPicture picture;
        // Both outcomes pass: a picture of the full size, or a refusal with an error text.
        // Truncated() is deliberately not asked, since these rows do not require the mark.
        if (reader.LoadFromFile(Fixture(file), picture))
            QCOMPARE(picture.FullSize, QSize(66, 40));
        else
            QVERIFY(!reader.LastError().isEmpty());
    }

    // Every decoder runs on worker threads at once and gives what it gives on
    // one thread.
    void DecodesOnSeveralThreadsAtOnce()
    {
        const QStringList files = {QStringLiteral("pattern.jpg"), QStringLiteral("pattern.png"),
                                   QStringLiteral("pattern.gif"), QStringLiteral("pattern.tif"),
                                   QStringLiteral("pattern.jp2"), QStringLiteral("pattern.bmp"),
                                   QStringLiteral("pattern.pcx"), QStringLiteral("pattern.psd"),
                                   QStringLiteral("pattern.tga"), QStringLiteral("pattern.hdp"),
                                   QStringLiteral("camera.nef"),  QStringLiteral("pattern.wmf"),
                                   QStringLiteral("corrupt.jpg"), QStringLiteral("raw-fax.fax")};
        QList<TBitmap24> expected;
        for (const QString &f : files) {
            TPictureReader reader;
            TDecodedPicture picture;
            // The result is ignored because corrupt.jpg is in the list: whatever pixels a load
            // leaves behind, the pooled runs must leave the same.
            reader.LoadFromFile(Fixture(f), picture);
            expected << picture.Pixels;
        }
        QThreadPool pool;
        // Three rounds over 14 files queue 42 decodes for four threads, so different decoders and
        // repeated ones overlap.
        pool.setMaxThreadCount(4);
        QMutex lock;
        QStringList mismatches;
        for (int round = 0; round < 3; ++round)
            for (int i = 0; i < files.size(); ++i)
                pool.start([&, i] {
                    // Each task has its own reader and picture. The index is captured by value
                    // because the loop moves on before the task runs; the lists are captured by
                    // reference and must outlive the pool's work.
                    TPictureReader reader;
                    TDecodedPicture picture;
                    reader.LoadFromFile(Fixture(files[i]), picture);
                    if (!picture.Pixels.SamePixels(expected[i])) {
                        // The lock covers just the append to the shared list. Holding it during
                        // the decode would make the tasks run one after another.
                        const QMutexLocker locker(&lock);
                        mismatches << files[i];
                    }
                });
        // Has to come before the list is read and before the locals the tasks refer to go away.
        // The check itself then runs on the test's own thread.
        pool.waitForDone();
        QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join(QLatin1Char(' '))));
    }
};

VURIDEV_TEST(TestReaderFailures)
#include "TestReaderFailures.moc"
