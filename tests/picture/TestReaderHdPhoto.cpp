#include "TestRegistry.h"
#include "picture/PictureReader.h"
#include "picture/codecs/Codecs.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString Fixture(const QString &name)
{
    return QStringLiteral(VURIDEV_FIXTURES "/") + name;
}

// Writes an executable shell script standing in for the decoder helper.
QString WriteHelper(const QTemporaryDir &dir, const QByteArray &body)
{
    const QString path = dir.filePath(QStringLiteral("helper.sh"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("#!/bin/sh\n" + body + "\n");
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

} // namespace

// HD Photo files are decoded in a helper process; whatever that process does,
// the reader records a failure and goes on.
class TestReaderHdPhoto : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { SetHdPhotoHelper(QString(), 0); }

    // Files found by fuzzing that make jxrlib itself crash.
    void RecordsFilesThatCrashTheLibrary_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("significant run") << QStringLiteral("jxrlib-crash.hdp");
    }
    void RecordsFilesThatCrashTheLibrary()
    {
        QFETCH(QString, file);
        TPictureReader reader;
        TDecodedPicture picture;
        QVERIFY(!reader.LoadFromFile(Fixture(file), picture));
        QVERIFY2(reader.LastError().contains(QLatin1String("HD Photo")),
                 qPrintable(reader.LastError()));
        // The next file decodes as before.
        QVERIFY2(reader.LoadFromFile(Fixture(QStringLiteral("pattern.hdp")), picture),
                 qPrintable(reader.LastError()));
        QCOMPARE(picture.FullSize, QSize(66, 40));
    }

    void RecordsEveryWayTheHelperCanFail_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<int>("baseMilliseconds");
        QTest::addColumn<QString>("error");
        QTest::newRow("dies of a signal")
            << QByteArray("kill -SEGV $$") << 0 << QStringLiteral("signal 11");
        QTest::newRow("exits with an error")
            << QByteArray("exit 3") << 0 << QStringLiteral("exit status 3");
        QTest::newRow("exits without a reply")
            << QByteArray("exit 0") << 0 << QStringLiteral("incomplete reply");
        QTest::newRow("hangs") << QByteArray("exec sleep 60") << 300
                               << QStringLiteral("took too long");
        QTest::newRow("writes something else")
            << QByteArray("echo 'no picture here'") << 0 << QStringLiteral("malformed reply");
        // Size record: magic, width, height (little-endian 32-bit numbers).
        QTest::newRow("claims a giant picture")
            << QByteArray("printf 'HXS1\\377\\377\\377\\177\\377\\377\\377\\177'") << 0
            << QStringLiteral("exceed the limit");
        QTest::newRow("stops in the pixels")
            << QByteArray(
                   "printf 'HXS1B\\0\\0\\0(\\0\\0\\0HXR1\\0\\0\\0\\0\\3\\0\\0\\0\\0\\0\\0\\0'; "
                   "printf 'some bytes'")
            << 0 << QStringLiteral("incomplete reply");
        QTest::newRow("sends pixels and fails")
            << QByteArray(
                   "printf 'HXS1\\1\\0\\0\\0\\1\\0\\0\\0HXR1\\0\\0\\0\\0\\3\\0\\0\\0\\0\\0\\0\\0'; "
                   "printf 'abc'; exit 1")
            << 0 << QStringLiteral("did not end cleanly");
        QTest::newRow("reports a failure")
            << QByteArray("printf 'HXR1\\1\\0\\0\\0\\0\\0\\0\\0\\5\\0\\0\\0bad!!'") << 0
            << QStringLiteral("bad!!");
    }
    void RecordsEveryWayTheHelperCanFail()
    {
        QFETCH(QByteArray, script);
        QFETCH(int, baseMilliseconds);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString helper = WriteHelper(dir, script);
        QVERIFY(!helper.isEmpty());
        SetHdPhotoHelper(helper, baseMilliseconds);
        TPictureReader reader;
        TDecodedPicture picture;
        picture.Pixels.Resize(2, 2);
        picture.Pixels.Fill(0x102030);
        const TBitmap24 before = picture.Pixels;
        QVERIFY(!reader.LoadFromFile(Fixture(QStringLiteral("pattern.hdp")), picture));
        QVERIFY2(reader.LastError().contains(error), qPrintable(reader.LastError()));
        QVERIFY(picture.Pixels.SamePixels(before));
    }

    // The helper's reply is read into the picture as it is; a one-pixel reply
    // shows the decoding end of the exchange without jxrlib.
    void ReadsTheHelpersPixels_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<quint32>("background");
        QTest::addColumn<quint32>("colour");
        QTest::newRow("three channels")
            << QByteArray(
                   "printf 'HXS1\\1\\0\\0\\0\\1\\0\\0\\0HXR1\\0\\0\\0\\0\\3\\0\\0\\0\\0\\0\\0\\0"
                   "\\1\\2\\3'")
            << 0x000000u << 0x030201u;
        QTest::newRow("four channels over the background")
            << QByteArray(
                   "printf 'HXS1\\1\\0\\0\\0\\1\\0\\0\\0HXR1\\0\\0\\0\\0\\4\\0\\0\\0\\0\\0\\0\\0"
                   "\\377\\0\\0\\0'")
            << 0x123456u << 0x123456u;
    }
    void ReadsTheHelpersPixels()
    {
        QFETCH(QByteArray, script);
        QFETCH(quint32, background);
        QFETCH(quint32, colour);
        QTemporaryDir dir;
        SetHdPhotoHelper(WriteHelper(dir, script), 0);
        TPictureReader reader;
        TDecodedPicture picture;
        QVERIFY2(reader.LoadFromFile(Fixture(QStringLiteral("pattern.hdp")), picture, nullptr,
                                     background),
                 qPrintable(reader.LastError()));
        QCOMPARE(picture.FullSize, QSize(1, 1));
        const std::uint8_t *p = picture.Pixels.Row(0);
        QCOMPARE((quint32(p[2]) << 16) | (quint32(p[1]) << 8) | p[0], colour);
    }

    void RecordsAMissingHelper()
    {
        QTemporaryDir dir;
        SetHdPhotoHelper(dir.filePath(QStringLiteral("no-such-helper")), 0);
        TPictureReader reader;
        TDecodedPicture picture;
        QVERIFY(!reader.LoadFromFile(Fixture(QStringLiteral("pattern.hdp")), picture));
        QVERIFY2(reader.LastError().contains(QLatin1String("cannot start")),
                 qPrintable(reader.LastError()));
    }
};

VURIDEV_TEST(TestReaderHdPhoto)
#include "TestReaderHdPhoto.moc"
