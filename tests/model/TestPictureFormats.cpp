#include "TestRegistry.h"
#include "model/PictureFormats.h"

#include <QTest>

class TestPictureFormats : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void TableOrder()
    {
        const auto &table = PictureFormats();
        QCOMPARE(table.size(), std::size_t(30));
        QCOMPARE(table[0].Extensions, QStringList({"TIF", "TIFF", "FAX", "G3N", "G3F", "XIF"}));
        QVERIFY(table[5].Extensions.isEmpty());
        QCOMPARE(table[17].Readable, false);
        QCOMPARE(table[18].Readable, false);
        QCOMPARE(table[25].Extensions, QStringList({"WDP", "HDP"}));
        // Today's formats follow the original table.
        QCOMPARE(table[26].Extensions, QStringList({"HEIC", "HEIF", "HIF"}));
        QCOMPARE(table[27].Extensions, QStringList({"AVIF"}));
        QCOMPARE(table[28].Extensions, QStringList({"WEBP"}));
        QCOMPARE(table[29].Extensions, QStringList({"JXL"}));
        int readable = 0;
        for (const auto &format : table)
            for (const auto &extension : format.Extensions)
                readable +=
                    format.Readable && ::IsPictureFile(QStringLiteral("x.") + extension) ? 1 : 0;
        QCOMPARE(readable, 64);
    }

    void IsPictureFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("expected");
        QTest::newRow("capitals") << "Bild01.JPG" << true;
        QTest::newRow("mixed case") << "Bild.Jpeg" << true;
        QTest::newRow("jif") << "a.jif" << true;
        QTest::newRow("dicom five letters") << "scan.DICOM" << true;
        QTest::newRow("targa") << "a.targa" << true;
        QTest::newRow("hd photo") << "a.wdp" << true;
        QTest::newRow("raw") << "IMG_0001.CR2" << true;
        QTest::newRow("emf readable by name") << "a.emf" << true;
        QTest::newRow("iev") << "a.iev" << true;
        QTest::newRow("ps") << "a.ps" << false;
        QTest::newRow("eps") << "a.EPS" << false;
        QTest::newRow("pdf") << "a.pdf" << false;
        QTest::newRow("no extension") << "README" << false;
        QTest::newRow("ends in dot") << "bild." << false;
        QTest::newRow("jpg.txt") << "bild.jpg.txt" << false;
        QTest::newRow("txt.jpg") << "bild.txt.jpg" << true;
        QTest::newRow("only extension") << ".jpg" << true;
        QTest::newRow("folder lends no extension") << "/home/a.jpg/bild" << false;
        QTest::newRow("full path") << "/home/a/bild.png" << true;
        QTest::newRow("unknown") << "a.xyz" << false;
        QTest::newRow("long extension") << "a.jpegjpegjpeg" << false;
        QTest::newRow("non-ascii letters not lowered") << QString::fromUtf8("a.JPĞ") << false;
        QTest::newRow("dotted i is no i") << QString::fromUtf8("a.tİf") << false;
        QTest::newRow("empty") << "" << false;
    }
    void IsPictureFile()
    {
        QFETCH(QString, name);
        QFETCH(bool, expected);
        QCOMPARE(::IsPictureFile(name), expected);
        const QByteArray bytes = name.toUtf8();
        QCOMPARE(IsPictureFileName(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                 expected);
    }
};

VURIDEV_TEST(TestPictureFormats)
#include "TestPictureFormats.moc"
