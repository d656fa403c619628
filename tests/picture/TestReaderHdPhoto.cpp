#include "TestRegistry.h"
#include "common/Fixtures.h"
#include "picture/read/PictureReader.h"

#include <QTest>

// HD Photo files are decoded in a helper process (TestReaderHelpers has the
// ways that process can fail): a file that crashes jxrlib ends only the
// helper.
class TestReaderHdPhoto : public QObject
{
    Q_OBJECT
private Q_SLOTS:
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
};

VURIDEV_TEST(TestReaderHdPhoto)
#include "TestReaderHdPhoto.moc"
