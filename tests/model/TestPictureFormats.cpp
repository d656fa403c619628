/*
 * Pins down the table of picture formats and the rules that sort file names into pictures, clips
 * and Live Photo pairs. The table is checked by position and by a total, so moving, adding or
 * dropping an entry shows up here. The name checks run on data rows and look at the extension
 * alone; no file is opened. Pairing takes a list of names and is compared as text, with a still
 * and its clip joined by a plus sign.
 */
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
        // The checks below use fixed indexes, so a new format has to go at the end, or these
        // numbers must change with it.
        QCOMPARE(table.size(), std::size_t(30));
        QCOMPARE(table[0].Extensions, QStringList({"TIF", "TIFF", "FAX", "G3N", "G3F", "XIF"}));
        // An entry without extensions still takes up its place in the table; removing it would
        // shift the ones behind it.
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
        // Counts the extensions of readable formats that the name check accepts as well. An
        // extension missing from either side lowers the sum, so 64 ties the table and the name
        // check together.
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
        // A leading dot does not make the name a hidden file without extension here: ".jpg" is a
        // picture, whereas ".mp4" further down is no clip.
        QTest::newRow("only extension") << ".jpg" << true;
        // The dot sits in a folder's name. What counts is the part after the last slash, "bild",
        // which has no extension.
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
        // The leading colons are needed because this slot has the same name as the free function
        // and would hide it.
        QCOMPARE(::IsPictureFile(name), expected);
        const QByteArray bytes = name.toUtf8();
        // The variant for raw bytes must agree with the one for QString on each row. Its length is
        // in UTF-8 bytes, which is more than the number of characters for the rows with Ğ and İ.
        QCOMPARE(IsPictureFileName(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                 expected);
    }

    void ClipsAreNoPictures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("clip");
        for (const char *name :
             {"a.mp4", "A.M4V", "IMG_0001.MOV", "x.3gp", "x.mkv", "x.WebM", "x.avi", "00001.MTS",
              "00001.m2ts", "x.mpg", "x.mpeg", "x.wmv", "Ordner.mp4/../ä b.Mov"})
            QTest::newRow(name) << QString::fromUtf8(name) << true;
        // Near misses: the bare word without a dot, an extension one letter short or long, and a
        // folder named like a clip.
        for (const char *name :
             {"x.jpg", "x.heic", "mp4", ".mp4", "x.mp4.jpg", "x.mp", "x.mp44", "folder.mov/x", ""})
            QTest::newRow(name) << QString::fromUtf8(name) << false;
    }
    void ClipsAreNoPictures()
    {
        QFETCH(QString, name);
        QTEST(IsClipFile(name), "clip");
        // The reverse is not demanded: a name that is no clip, such as "x.mp", need not be a
        // picture either.
        if (IsClipFile(name))
            QVERIFY(!::IsPictureFile(name));
    }

    // Live Photos: a still and a clip of one base name are one item.
    void LivePhotosArePaired_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("items"); // "name" or "name+motion"
        const auto list = [](std::initializer_list<const char *> names) {
            QStringList out;
            for (const char *name : names)
                out << QString::fromUtf8(name);
            return out;
        };
        QTest::newRow("pair") << list({"IMG_1.HEIC", "IMG_1.MOV", "IMG_2.JPG"})
                              << list({"IMG_1.HEIC+IMG_1.MOV", "IMG_2.JPG"});
        // Extensions may differ in case and the clip may come first in the list; the still gives
        // the item its name and the clip becomes its motion.
        QTest::newRow("clip first, other case")
            << list({"IMG_1.mov", "IMG_1.jpeg"}) << list({"IMG_1.jpeg+IMG_1.mov"});
        QTest::newRow("still without its clip") << list({"IMG_3.HEIC"}) << list({"IMG_3.HEIC"});
        QTest::newRow("clip without its still")
            << list({"IMG_4.MOV", "IMG_5.JPG"}) << list({"IMG_4.MOV", "IMG_5.JPG"});
        // Base names are compared as they are.
        QTest::newRow("other base name case")
            << list({"img_6.jpg", "IMG_6.MOV"}) << list({"img_6.jpg", "IMG_6.MOV"});
        // A still takes one clip. The second clip is not dropped but stays in the list as an item
        // of its own.
        QTest::newRow("two clips, one still: the first clip pairs")
            << list({"IMG_7.JPG", "IMG_7.MOV", "IMG_7.MP4"})
            << list({"IMG_7.JPG+IMG_7.MOV", "IMG_7.MP4"});
        QTest::newRow("umlauts and blanks") << list({"Grüße am Meer.heic", "Grüße am Meer.mov"})
                                            << list({"Grüße am Meer.heic+Grüße am Meer.mov"});
        QTest::newRow("empty") << QStringList() << QStringList();
    }
    void LivePhotosArePaired()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, items);
        QStringList got;
        // An empty Motion marks an item without a partner, which is written as its bare name.
        for (const TSeriesItem &item : PairLivePhotos(names))
            got << (item.Motion.isEmpty() ? item.Name : item.Name + QLatin1Char('+') + item.Motion);
        QCOMPARE(got, items);
    }
};

VURIDEV_TEST(TestPictureFormats)
#include "TestPictureFormats.moc"
